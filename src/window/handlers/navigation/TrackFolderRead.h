// TrackFolderRead: points the track list at a folder, its listing read off the event thread.
#pragma once

#include <QString>
#include <functional>

struct Form;

// Shows `folder` (as the library composes it) through `pattern`. The list is emptied at once and
// filled when the listing comes; `shown` runs then: before this returns when the library answers
// at once, else when it answers, unless another read of the track list replaced this one. A folder
// that cannot be read stops the handler with the reason, now or when the answer comes.
void readTrackFolder(Form &f, const QString &folder, const QString &pattern, const QString &what,
                     std::function<void()> shown = {});

// Shows the track list's folder through another pattern at once, from the listing it holds, and
// reads the folder again for anything new; a read the library does not answer at once is given up.
// reportFailure: a folder gone meanwhile stops the handler (else the list is just emptied).
void changeTrackPattern(Form &f, const QString &pattern, bool reportFailure);
