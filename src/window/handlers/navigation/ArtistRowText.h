// ArtistRowText: an artist row as a screen reader reads it, with the counts that the count
// columns show beside it.
#pragma once

#include <QString>

struct Form;

// "ABBA, 12 songs, 2 albums"; an artist without albums reads without them.
QString artistRowText(const Form &f, int row);
