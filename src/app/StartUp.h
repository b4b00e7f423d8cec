// Start-up: the main window's load, from the settings file to the first fill of the count columns.
#pragma once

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

// Fails (HandlerFailure) with a message naming what is missing and how to fix it; with the kind
// Cancelled when the person chose to quit rather than build a missing catalogue. The library's
// start-up sound is handed to `sound`, which plays it in the background.
void runStartUp(Form &f, StartupSound &sound, const StartUpOptions &options = {});
