// The search button: lists the catalogue's files whose names contain the search text; and the
// reading of the catalogue's names ahead of the first search.
#pragma once

struct Form;

void onSearchClicked(Form &f);

// Starts reading the catalogue's file names off the event thread: right away in a window already
// on screen, otherwise just after its first paint, so that start-up is not slowed.
void prepareCatalogueSearch(Form &f);
