// The catalogue load, at start-up and after the catalogue was rebuilt: the artist list, the
// count table and the three totals, each replaced.
#pragma once

#include <functional>

struct Form;

// With `meanwhile`, the catalogue is read on a thread of its own while `meanwhile` runs here.
void loadCatalogue(Form &f, const std::function<void()> &meanwhile = {});

// The same on a library thread, for a window already shown: `then` runs once the lists show the
// new catalogue, before this returns when the library answers at once, else when it answers.
void reloadCatalogue(Form &f, std::function<void()> then);
