// The catalogue load at start-up: the artist list, the count table and the three totals.
#pragma once

struct Form;

void loadCatalogue(Form &f);
