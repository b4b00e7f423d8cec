// Artist navigation: choosing an artist, the count columns, the letter jump and letter buttons.
#pragma once

struct Form;

void onArtistClicked(Form &f);
// The count-column refill: 31 rows of counts from the artist list's top row.
void onArtistListScrolled(Form &f);
void onSearchTextChanged(Form &f);
void onLetterClicked(Form &f, int index);
