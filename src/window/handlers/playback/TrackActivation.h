// Track activation: the file list's click, a press on the result panel, the playlist toggle and
// the cover lookup.
#pragma once

#include "player/TrackPath.h"

#include <QString>

struct Form;

void onTrackClicked(Form &f);
void onResultPressed(Form &f, int button);
void onPlaylistToggleClicked(Form &f);
// Shows the cover beside the track, if any.
void coverLookup(Form &f, const TrackPath &track);

// Starts the player, as a run's command while a run goes (the caller waited for its turn); a
// player that cannot start, or a run's command before it that failed, stops the running handler
// with its message.
struct CommandLine;
void startPlayer(Form &f, const CommandLine &line);

// What to say about a listed file whose name is not valid UTF-8, and so cannot be played.
QString unreachableNameMessage(const QString &folder, const QString &shownName);
