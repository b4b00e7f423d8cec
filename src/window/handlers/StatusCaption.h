// StatusCaption: notices in the status caption, shortened to fit, and the whole of a shortened
// text in a box when the caption is clicked, for reading and copying.
#pragma once

#include "controls/EventBoundary.h"
#include "handlers/LibraryRead.h"

struct Controls;
struct Form;

// Shows a notice in the status caption, cut where the notice says.
void showNotice(Controls &c, const HandlerFailure &notice);

// The caption to put back once a wait ends: the caption now, or, while it shows the words of a read
// or a search still waiting ("Reading …", "Søker !"), what those words cover. A wait that starts
// meanwhile covers the same caption, never the other's words.
QString captionBeneathWaits(Form &f);
// The wait whose words the caption shows now; none (no line) when it shows a caption of its own.
WaitingCaption waitShown(Form &f);
// Notes that the caption now shows the words of a wait for the line's read `serial` (or of a wait
// for no read), covering `beneath`.
void noteWaitingCaption(Form &f, const QString &beneath, const LibraryReadLine *line = nullptr,
                        quint64 serial = 0);
// A wait has ended with its words showing: the wait they covered comes back while it still waits,
// else the caption from before every wait.
void putBackCaption(Form &f, const WaitingCaption &covered, const QString &beneath);

// Shows the whole text behind the caption in a box, when there is one (a notice, a wait); a
// caption set whole, such as an artist's name, has none and a click on it does nothing.
void onStatusCaptionClicked(Form &f);
