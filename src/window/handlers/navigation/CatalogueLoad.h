// The catalogue load, at start-up and after the catalogue was rebuilt: the artist list, the
// count table and the three totals, each replaced.
#pragma once

struct Form;

void loadCatalogue(Form &f);
