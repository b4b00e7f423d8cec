// Start-up: the main window's load, from the settings file to the first fill of the count columns.
#pragma once

#include "controls/EventBoundary.h"

#include <functional>
#include <optional>

struct Form;
class StartupSound;

struct StartUpOptions
{
    // Rebuild the catalogue from the music folder before loading it (--update-catalogue).
    bool updateCatalogue = false;
    // With updateCatalogue: read every folder again, not only the changed ones
    // (--rebuild-catalogue).
    bool rebuildCatalogue = false;
};

// Called with no failure when the window's lists are filled, else with a message naming what is
// missing and how to fix it; with the kind Cancelled when the person chose to quit rather than
// build a missing catalogue. Called once, or, when the library answers late, first with no failure
// so that the window shows saying it reads the library, and then again should start-up fail after
// all: the program ends then as it would have before the window showed.
using StartUpEnded = std::function<void(const std::optional<HandlerFailure> &failure)>;

// Fills the window from the library. `ended` is called before this returns, unless a missing
// catalogue is being built: then when that build ends. With updateCatalogue, an existing
// catalogue is loaded first and updated right after `ended`, as F5 does, so that a build that
// fails leaves the window open on the old one. The library's start-up sound is handed to `sound`,
// which plays it in the background.
void runStartUp(Form &f, StartupSound &sound, const StartUpOptions &options, StartUpEnded ended);
