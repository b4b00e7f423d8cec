// The exclusion list editor in the result panel: the exclude button opens and saves it, a
// double-click on an artist adds it, a press on a row removes it.
#pragma once

struct Form;

void onExcludeClicked(Form &f);
void onArtistDoubleClicked(Form &f);

// Saves the panel's rows and closes the editor; a refused save keeps it open (HandlerFailure).
void closeExclusionEditor(Form &f);

// Closes the editor without saving, as closing the window does: only Exclude writes the list.
void leaveExclusionEditor(Form &f);
