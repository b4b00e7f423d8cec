// Start-up: the main window's load, from the settings file to the first fill of the count columns.
#pragma once

struct Form;

// Fails (HandlerFailure) with a message naming what is missing and how to fix it.
void runStartUp(Form &f);
