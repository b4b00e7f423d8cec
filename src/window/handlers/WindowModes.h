// WindowModes: the modes only the window reads: whether a run (play whole folder or random play)
// is going and what it lets a click do, and what the result panel shows. Each is kept here alone.
#pragma once

#include <functional>

// Play whole folder or random play, and what the file list's click does meanwhile.
enum class BatchMode {
    None,       // no run: one may start
    Running,    // a run is going; a click plays as without one, its track handed over in turn
    FolderPlay, // the run plays the tracks itself: a click plays nothing
    RandomPlay, // a pick lands on a track: playlists (names ending in "m3u") are skipped
};

// Which button's run is going.
enum class RunKind {
    FolderPlay,
    RandomPlay,
};

// What the result panel shows.
enum class ResultPanelMode {
    Hidden,
    SearchResults,
    ExclusionEditor, // the exclusion list, in red, edited in place
};

struct WindowModes
{
    BatchMode batch = BatchMode::None;
    ResultPanelMode resultPanel = ResultPanelMode::Hidden;
    // From F5 until the catalogue build it started has ended.
    bool catalogueBuilding = false;

    RunKind runKind = RunKind::FolderPlay;
    // Set only while the run waits for a listing: stops it (Escape, or its button again).
    std::function<void()> stopWaitingRun;

    bool batchRunning() const { return batch != BatchMode::None; }
};
