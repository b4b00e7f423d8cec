// Bringing the catalogue up to date from the window (F5): rebuild it from the music folder, then
// show the new artists, counts and totals.
#pragma once

struct Form;

void onCatalogueRefreshRequested(Form &f);
