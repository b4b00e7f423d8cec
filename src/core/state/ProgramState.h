// ProgramState: what the window's handlers share for the life of the program: the settings, the
// chosen folder, the modes the user has switched on, the count table. Never saved.
#pragma once

#include "state/CountTable.h"

#include <QString>

// What a run (play whole folder or random play) lets the file list's click do meanwhile.
enum class BatchMode {
    None,
    FolderPlay, // the run plays the tracks itself: a click plays nothing
    RandomPlay, // a pick lands on a track: playlists (names ending in "m3u") are skipped
};

// What the result panel shows.
enum class ResultPanelMode {
    Hidden,
    SearchResults,
    ExclusionEditor, // the exclusion list, in red, edited in place
};

struct ProgramState
{
    QString libraryRoot;
    QString playerCommand;
    QString mp3Root;
    QString currentFolder;
    bool playlistMode = false; // a played track is appended rather than played now
    BatchMode batchMode = BatchMode::None;
    ResultPanelMode resultPanel = ResultPanelMode::Hidden;
    int pickCount = 1; // tracks random play draws, shown on the knob
    CountTable countTable;
    QString lastSearch;
};
