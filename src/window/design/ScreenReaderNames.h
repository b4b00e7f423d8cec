// ScreenReaderNames: what each control of the main window is called and does for a screen
// reader; decoration and the count columns, which repeat what the artist rows say, are left out.
#pragma once

struct Controls;

void nameForScreenReaders(Controls &c);
