// reasons.h: the first words of every failure skalvor-player reports. Skalvor shows the start of
// the line in its status caption, so the start says what went wrong; the rest says where and
// what to do.
#pragma once

#include <string>

namespace Reason {

inline const std::string trackNotFound = "Track not found";
inline const std::string trackNotReadable = "Track not readable";
inline const std::string noPlayerFound = "No player found";
inline const std::string playerNotInstalled = "Player not installed";
inline const std::string playerUnknown = "Player unknown";
inline const std::string playerNameMissing = "Player name missing";
inline const std::string playerNotRunning = "Player not running";
inline const std::string playerDidNotStart = "Player did not start";
inline const std::string playerNotReachable = "Player not reachable";
inline const std::string playerNotAnswering = "Player not answering";
inline const std::string playerRefusedTrack = "Player did not take the track";
inline const std::string playerCannotAppend = "Player cannot append";
inline const std::string callQueueUnusable = "Call queue unusable";
inline const std::string earlierCallStuck = "Earlier call still running";

} // namespace Reason

// "reason: detail"; empty when detail is, that is when nothing failed.
inline std::string because(const std::string &reason, const std::string &detail)
{
    return detail.empty() ? detail : reason + ": " + detail;
}
