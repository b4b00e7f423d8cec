// The exclusion list editor in the result panel: the exclude button opens and saves it, a
// double-click on an artist adds it, a press on a row removes it.
#pragma once

struct Form;

// The panel is in exclusion mode exactly when its text is red.
bool inExclusionMode(const Form &f);

void Label17_Click(Form &f);
void List1_DblClick(Form &f);

// Saves the panel's rows and closes the editor; a refused save keeps it open (HandlerFailure).
void closeExclusionEditor(Form &f);
