// Form: what every handler works on: the program state, the window's modes and controls, and the
// outside services, each behind a seam that tests replace.
#pragma once

#include "catalogue/CatalogueSearch.h"
#include "handlers/LibraryRead.h"
#include "handlers/WindowModes.h"
#include "handlers/playback/PlayerQueue.h"
#include "state/ProgramState.h"

#include <QPointer>
#include <functional>

struct Controls;
class PlayerLauncher;
class RandomSource;
class CoverWindow;

// A question the person answers with one of two buttons.
struct Question
{
    QString text;
    QString acceptButton;
    QString rejectButton;
    bool acceptIsDefault = false;
};

struct Form
{
    ProgramState state;
    // The run and the result panel's mode, read from here only.
    WindowModes modes;
    Controls &c;
    PlayerLauncher &launcher;
    RandomSource &random;
    // Tells whether a file exists at a native path; called on a library thread.
    std::function<bool(const QString &)> fileExists;
    // The cover window while it is loaded.
    QPointer<CoverWindow> coverWindow;
    // Keeps the catalogue's file names between searches.
    CatalogueSearch catalogueSearch;
    // Asks the person; true for the accept button. Unset, every question is declined.
    std::function<bool(const Question &)> ask;
    // How long the window waits for the library, and the reads whose latest alone counts.
    LibraryWaits libraryWaits;
    LibraryReadLine trackFolderRead;
    LibraryReadLine coverRead;
    // The editor's read and save of the exclusion list, one at a time; nothing else drops them.
    LibraryReadLine exclusionRead;
    // Random play's read of the list, given up when late: on a line of its own, so that giving it
    // up never drops the editor's answer.
    LibraryReadLine randomPlayExclusionRead;
    LibraryReadLine catalogueRead;
    // The search waiting for the catalogue's names, and the caption from before its "Søker !",
    // put back when a later click drops it.
    LibraryReadLine searchRead;
    QString captionBeforeSearch;
    // The status caption's words while a read or a search waits, and what they cover.
    WaitingCaption waitingCaption;
    // Tracks on their way to the player, in the order they were asked for, and the places where
    // a run takes its next step.
    PlayerQueue playerQueue;
};
