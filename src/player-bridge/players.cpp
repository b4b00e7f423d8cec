// players.cpp: the one table of players, in order of preference: music players with a playlist
// window first, then players more often installed for video or that need setting up (mpv, mpd,
// cmus). Options are those of each player's own --help or man page; "play now" replaces the
// playlist where the player offers that, as the Windows players Skalvor was first used with do.
#include "players.h"

#include "mpris.h"

const std::vector<Player> &players()
{
    // One player to a block, laid out as a table.
    // clang-format off
    static const std::vector<Player> table = {
        // It takes no "--"; the path is absolute, so it cannot pass for an option anyway.
        {"audacious", "audacious", "audacious", Probe::BusName, {"org.atheme.audacious"},
         {"audacious"}, Via::Commands,
         {{"audacious", "{path}"}},
         {{"audacious", "-e", "{path}"}}},
        // Both load the files in the background; --play then starts what --load put there.
        {"strawberry", "strawberry", "strawberry", Probe::BusName,
         {"org.mpris.MediaPlayer2.strawberry"}, {"strawberry"}, Via::Commands,
         {{"strawberry", "--load", "--play", "--", "{path}"}},
         {{"strawberry", "--append", "--", "{path}"}}},
        {"clementine", "clementine", "clementine", Probe::BusName,
         {"org.mpris.MediaPlayer2.clementine"}, {"clementine"}, Via::Commands,
         {{"clementine", "--load", "--play", "--", "{path}"}},
         {{"clementine", "--append", "--", "{path}"}}},
        // Played now outside any list; appended to the queue, which it plays next.
        {"quodlibet", "quodlibet", "quodlibet", Probe::BusName, {"net.sacredchao.QuodLibet"},
         {"quodlibet"}, Via::Commands,
         {{"quodlibet", "--play-file={path}"}},
         {{"quodlibet", "--enqueue={path}"}}},
        // rhythmbox-client plays a URI through Rhythmbox's MPRIS2 plugin, so that name is the
        // sign it is ready. Appended tracks go to its play queue.
        {"rhythmbox", "rhythmbox-client", "rhythmbox rhythmbox-plugins", Probe::BusName,
         {"org.mpris.MediaPlayer2.rhythmbox"}, {"rhythmbox"}, Via::Commands,
         {{"rhythmbox-client", "--no-start", "--play-uri={uri}"}},
         {{"rhythmbox-client", "--no-start", "--enqueue", "--", "{path}"}}},
        // qmmp's own socket is there whether or not its MPRIS plugin is on. It takes no "--".
        {"qmmp", "qmmp", "qmmp", Probe::Socket, {"/tmp/qmmp.sock.{uid}"},
         {"qmmp"}, Via::Commands,
         {{"qmmp", "{path}"}},
         {{"qmmp", "-e", "{path}"}}},
        // Elisa's command line only adds to its playlist, starting it only when Elisa is
        // stopped, and with no Elisa running the call would become the player. So it is started
        // first, and play now then steps to the track over MPRIS2: Elisa's OpenUri does nothing
        // and it has no MPRIS2 track list.
        {"elisa", "elisa", "elisa", Probe::BusName, {"org.mpris.MediaPlayer2.elisa"},
         {"elisa"}, Via::Commands,
         {{"elisa", "{path}"}},
         {{"elisa", "{path}"}},
         "org.mpris.MediaPlayer2.elisa"},
        // With a VLC running, --one-instance hands it the file over D-Bus; with none, this
        // call would become the player, hence starting it first.
        {"vlc", "vlc", "vlc", Probe::BusName, {"org.mpris.MediaPlayer2.vlc"},
         {"vlc"}, Via::Commands,
         {{"vlc", "--one-instance", "--", "{path}"}},
         {{"vlc", "--one-instance", "--playlist-enqueue", "--", "{path}"}}},
        // Without --idle mpv would quit with an empty playlist; the socket is how it is reached.
        {"mpv", "mpv", "mpv", Probe::Socket, {"{mpv-socket}"},
         {"mpv", "--idle=yes", "--force-window=yes", "--input-ipc-server={mpv-socket}"},
         Via::MpvIpc,
         {{"loadfile", "{path}", "replace"}},
         {{"loadfile", "{path}", "append-play"}}},
        // mpd reads the user's mpd.conf. It takes a file outside its music folder by absolute
        // path (not a %-escaped URI), and only from a client on its Unix socket.
        {"mpd", "mpc", "mpd mpc", Probe::Command, {"mpc", "-q", "status"},
         {"mpd"}, Via::Commands,
         {{"mpc", "-q", "clear"}, {"mpc", "-q", "add", "--", "{path}"}, {"mpc", "-q", "play"}},
         {{"mpc", "-q", "add", "--", "{path}"}}},
        // cmus lives in a terminal; the play queue is what it plays next, whatever its view.
        {"cmus", "cmus-remote", "cmus", Probe::Command, {"cmus-remote", "-Q"},
         {"x-terminal-emulator", "-e", "cmus"}, Via::Commands,
         {{"cmus-remote", "-f", "{path}"}},
         {{"cmus-remote", "-q", "{path}"}}},
    };
    // clang-format on
    return table;
}

Player mprisPlayer(const std::string &busName)
{
    const std::string name = busName.substr(mprisPrefix.size());
    return {"mpris:" + name, "", "", Probe::BusName, {busName}, {}, Via::Mpris, {}, {}};
}
