// Artist navigation: choosing an artist, the count columns, the letter jump and letter buttons.
#pragma once

struct Form;

void onArtistClicked(Form &f);
// The count-column refill: a screenful of counts (Controls::rowsShown) from the artist list's top
// row.
void onArtistListScrolled(Form &f);
void onSearchTextChanged(Form &f);
void onLetterClicked(Form &f, int index);
