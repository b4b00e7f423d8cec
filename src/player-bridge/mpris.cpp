// mpris.cpp: MPRIS2 play-now, append and step-to-track. A player may accept a call and do
// nothing (an empty OpenUri, an AddTrack that adds nothing), so each of them reads the player's
// state back and reports what did not happen.
#include "mpris.h"

#include "reasons.h"
#include "sessionbus.h"

#include <chrono>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
constexpr const char *rootInterface = "org.mpris.MediaPlayer2";
constexpr const char *playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char *trackListInterface = "org.mpris.MediaPlayer2.TrackList";
constexpr const char *noTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// How long a player may take to show what it was asked to do.
constexpr auto settleTimeout = 10s;
// Stepping gives up once no track it has not seen turns up for this long, and in any case at
// the overall limit (a long playlist takes many steps).
constexpr auto stepTimeout = 15s;
constexpr auto stepLimit = 60s;

std::string label(const std::string &busName)
{
    return busName.starts_with(mprisPrefix) ? busName.substr(mprisPrefix.size()) : busName;
}

// The local path a file:// URL names; empty for any other URL. Players differ in what they
// escape (some leave spaces as they are), so paths are compared, not URLs.
std::string pathOfUrl(std::string url)
{
    if (!url.starts_with("file://"))
        return {};
    url.erase(0, 7);
    if (url.starts_with("localhost/"))
        url.erase(0, 9);
    if (!url.starts_with("/"))
        return {};
    gchar *path = g_uri_unescape_string(url.c_str(), nullptr);
    const std::string out = path ? path : "";
    g_free(path);
    return out;
}

std::string stringIn(GVariant *dictionary, const char *key)
{
    GVariant *value = g_variant_lookup_value(dictionary, key, nullptr);
    if (!value)
        return {};
    std::string out;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        out = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return out;
}

struct Track
{
    std::string id;
    std::string path;
};

bool currentTrack(const std::string &busName, Track *track, std::string *error)
{
    BusValue metadata = busProperty(busName, objectPath, playerInterface, "Metadata", error);
    if (!metadata || !g_variant_is_of_type(metadata.get(), G_VARIANT_TYPE_VARDICT)) {
        if (error->empty())
            *error = label(busName) + " gave Metadata that is not a dictionary";
        return false;
    }
    track->id = stringIn(metadata.get(), "mpris:trackid");
    track->path = pathOfUrl(stringIn(metadata.get(), "xesam:url"));
    return true;
}

std::string playbackStatus(const std::string &busName, std::string *error)
{
    BusValue status = busProperty(busName, objectPath, playerInterface, "PlaybackStatus", error);
    if (!status || !g_variant_is_of_type(status.get(), G_VARIANT_TYPE_STRING))
        return {};
    return g_variant_get_string(status.get(), nullptr);
}

bool callPlayer(const std::string &busName, const char *method, std::string *error)
{
    return bool(callOnBus(busName, objectPath, playerInterface, method, nullptr, error));
}

std::vector<std::string> trackIds(const std::string &busName, std::string *error)
{
    std::vector<std::string> ids;
    BusValue tracks = busProperty(busName, objectPath, trackListInterface, "Tracks", error);
    if (!tracks || !g_variant_is_of_type(tracks.get(), G_VARIANT_TYPE("ao")))
        return ids;
    GVariantIter iter;
    const gchar *id = nullptr;
    g_variant_iter_init(&iter, tracks.get());
    while (g_variant_iter_next(&iter, "&o", &id))
        ids.emplace_back(id);
    return ids;
}

// How many entries of the track list are path.
int countInTrackList(const std::string &busName, const std::string &path, std::string *error)
{
    const std::vector<std::string> ids = trackIds(busName, error);
    if (ids.empty() || !error->empty())
        return 0;
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("ao"));
    for (const std::string &id : ids)
        g_variant_builder_add(&list, "o", id.c_str());
    BusValue reply = callOnBus(busName, objectPath, trackListInterface, "GetTracksMetadata",
                               g_variant_new("(ao)", &list), error);
    if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(aa{sv})")))
        return 0;
    GVariant *all = g_variant_get_child_value(reply.get(), 0);
    int count = 0;
    for (gsize i = 0; i < g_variant_n_children(all); ++i) {
        GVariant *one = g_variant_get_child_value(all, i);
        count += pathOfUrl(stringIn(one, "xesam:url")) == path;
        g_variant_unref(one);
    }
    g_variant_unref(all);
    return count;
}

std::string describe(const Track &track)
{
    return track.path.empty() ? "it shows no file as its current track"
                              : "its current track is " + track.path;
}

} // namespace

std::vector<std::string> runningMprisPlayers(std::string *error)
{
    return busNamesStartingWith(mprisPrefix, error);
}

bool mprisHasTrackList(const std::string &busName, std::string *error)
{
    BusValue has = busProperty(busName, objectPath, rootInterface, "HasTrackList", error);
    return has && g_variant_is_of_type(has.get(), G_VARIANT_TYPE_BOOLEAN) &&
           g_variant_get_boolean(has.get());
}

namespace {

// Each of these returns what went wrong, or an empty string; the caller gives it its reason.

std::string playNow(const std::string &busName, const std::string &path, const std::string &uri)
{
    std::string error;
    if (!callOnBus(busName, objectPath, playerInterface, "OpenUri",
                   g_variant_new("(s)", uri.c_str()), &error))
        return error;
    Track track;
    for (const auto deadline = Clock::now() + settleTimeout; Clock::now() < deadline;) {
        if (!currentTrack(busName, &track, &error))
            return error;
        if (track.path == path)
            return {};
        std::this_thread::sleep_for(100ms);
    }
    return label(busName) + " took the track (MPRIS2 OpenUri) but did not make it current " +
           "within " + std::to_string(settleTimeout / 1s) + " s: " + describe(track);
}

std::string appendTrack(const std::string &busName, const std::string &path, const std::string &uri)
{
    std::string error;
    // NoTrack means "at the start", so the new track goes after the last one.
    const std::vector<std::string> ids = trackIds(busName, &error);
    const int before = countInTrackList(busName, path, &error);
    if (!error.empty())
        return error;
    const std::string after = ids.empty() ? noTrack : ids.back();
    if (!callOnBus(busName, objectPath, trackListInterface, "AddTrack",
                   g_variant_new("(sob)", uri.c_str(), after.c_str(), FALSE), &error))
        return error;
    for (const auto deadline = Clock::now() + settleTimeout; Clock::now() < deadline;) {
        const int now = countInTrackList(busName, path, &error);
        if (!error.empty())
            return error;
        if (now > before)
            return {};
        std::this_thread::sleep_for(100ms);
    }
    return label(busName) + " took the track (MPRIS2 AddTrack) but its track list did not " +
           "show it within " + std::to_string(settleTimeout / 1s) + " s";
}

std::string skipTo(const std::string &busName, const std::string &path)
{
    std::string error;
    Track track;
    if (!currentTrack(busName, &track, &error))
        return error;
    // Stopped, the player moves through the list without starting every track on the way.
    if (track.path != path && !callPlayer(busName, "Stop", &error))
        return error;
    std::set<std::string> seen;
    const auto start = Clock::now();
    auto lastNew = start;
    while (track.path != path) {
        if (seen.insert(track.id).second)
            lastNew = Clock::now();
        else if (Clock::now() - lastNew > stepTimeout || Clock::now() - start > stepLimit)
            return label(busName) + " did not reach the track by stepping with MPRIS2 Next " +
                   "(is shuffle on?): " + describe(track);
        else // a whole round without it: the track may still be on its way into the list
            std::this_thread::sleep_for(50ms);
        if (!callPlayer(busName, "Next", &error) || !currentTrack(busName, &track, &error))
            return error;
    }
    if (playbackStatus(busName, &error) != "Playing" && error.empty())
        callPlayer(busName, "Play", &error);
    for (const auto deadline = Clock::now() + settleTimeout; error.empty();) {
        if (playbackStatus(busName, &error) == "Playing")
            return {};
        if (Clock::now() > deadline)
            return label(busName) + " is at the track but did not start playing it within " +
                   std::to_string(settleTimeout / 1s) + " s";
        std::this_thread::sleep_for(100ms);
    }
    return error;
}

} // namespace

std::string mprisPlayNow(const std::string &busName, const std::string &path,
                         const std::string &uri)
{
    return because(Reason::playerRefusedTrack, playNow(busName, path, uri));
}

std::string mprisAppend(const std::string &busName, const std::string &path, const std::string &uri)
{
    std::string error;
    const bool hasTrackList = mprisHasTrackList(busName, &error);
    if (!error.empty()) // some players leave the property out altogether
        return Reason::playerCannotAppend + ": " + label(busName) +
               " offers no way to append over MPRIS2 (it does not say it has a track list: " +
               error + ")";
    if (!hasTrackList)
        return Reason::playerCannotAppend + ": " + label(busName) +
               " offers no way to append over MPRIS2 (it has no track list); choose another " +
               "player with SKALVOR_PLAYER (see skalvor-player --list)";
    return because(Reason::playerRefusedTrack, appendTrack(busName, path, uri));
}

std::string mprisSkipTo(const std::string &busName, const std::string &path)
{
    return because(Reason::playerRefusedTrack, skipTo(busName, path));
}
