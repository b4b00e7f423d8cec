// The result panel's mode decides what the user sees of it: hidden, search results in the
// design's colour, or the exclusion list being edited, in red.
#pragma once

#include "handlers/WindowModes.h"

struct Form;

void showResultPanel(Form &f, ResultPanelMode mode);

// The result panel is editing the exclusion list.
bool inExclusionMode(const Form &f);
