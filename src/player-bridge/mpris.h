// mpris.h: handing a track over through a player's MPRIS2 interface: to a player the table does
// not know, and to make a track current in a player whose own command only appends it.
#pragma once

#include <string>
#include <vector>

inline const std::string mprisPrefix = "org.mpris.MediaPlayer2.";

// Bus names of the MPRIS2 players on the session bus, sorted.
std::vector<std::string> runningMprisPlayers(std::string *error);

// The player's own word (MPRIS2 HasTrackList) on whether tracks can be added to its list.
bool mprisHasTrackList(const std::string &busName, std::string *error);

// Each returns an empty string on success, else a one-line reason that begins with what went
// wrong (reasons.h).

// OpenUri, then waits until the player's current track is path.
std::string mprisPlayNow(const std::string &busName, const std::string &path,
                         const std::string &uri);

// AddTrack after the last track of the player's track list, then waits until the list shows it.
std::string mprisAppend(const std::string &busName, const std::string &path,
                        const std::string &uri);

// Steps through the playlist with Next until path is the current track, then plays it.
std::string mprisSkipTo(const std::string &busName, const std::string &path);
