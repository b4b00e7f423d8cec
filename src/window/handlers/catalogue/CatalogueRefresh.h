// Bringing the catalogue up to date from the window (F5), or rebuilding it from scratch
// (Shift+F5), then showing the new artists, counts and totals.
#pragma once

struct Form;

// Lists again the folders that changed since the last build.
void onCatalogueRefreshRequested(Form &f);
// Lists every folder again.
void onCatalogueRebuildRequested(Form &f);
