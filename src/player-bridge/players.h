// players.h: the players skalvor-player knows, and for each how to tell it is running, how to
// start it and which commands hand it a track.
#pragma once

#include <string>
#include <vector>

using Argv = std::vector<std::string>;

// How to tell that a player is up and will take a track.
enum class Probe {
    BusName, // it owns probe[0] on the session bus
    Command, // the command in probe exits 0
    Socket,  // the Unix socket probe[0] accepts a connection
};

// How a track reaches the player.
enum class Via {
    Commands, // each argv in play/append runs in turn and must exit 0
    MpvIpc,   // each argv in play/append is one command on mpv's JSON IPC socket
    Mpris,    // MPRIS2 calls on the bus name in probe[0]: OpenUri, TrackList.AddTrack
};

// In any argv: {path} is the track's absolute path, {uri} its file:// URI, {mpv-socket} the
// socket the mpv entry uses and {uid} the user's id.
struct Player
{
    std::string name;    // what SKALVOR_PLAYER and --list call it
    std::string program; // on PATH when the player counts as found
    std::string package; // the Debian package that brings it
    Probe probe;
    Argv probeArgs;
    Argv start; // started detached, without files, when not running; empty: never started
    Via via;
    std::vector<Argv> play;
    std::vector<Argv> append;
    // For a player whose play command only appends: the MPRIS2 bus name on which play now then
    // steps (Next) to the track.
    std::string stepToTrackBus = {};
};

// In order of preference: the first found is used when SKALVOR_PLAYER is unset.
const std::vector<Player> &players();

// A player the table does not know, reached only over MPRIS2 under busName
// (org.mpris.MediaPlayer2.NAME); named "mpris:NAME".
Player mprisPlayer(const std::string &busName);
