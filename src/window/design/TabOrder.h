// TabOrder: the keyboard's way through the main window, as a person reads it: the search box,
// "Search !", the letter buttons (one stop), the artist list, the track list, the result panel when
// it shows, the whole-folder and random buttons, the knob, playlist mode and "Exclude".
#pragma once

#include <vector>

class QWidget;
struct Controls;

// Makes the label and picture buttons reachable by Tab (never by a click, which keeps the focus
// where it was); returns the stops in order, every letter button among them.
std::vector<QWidget *> orderTabStops(Controls &c);

// The stop Tab (or Shift+Tab) reaches from the focus in `window`, round the stops in order,
// skipping a control that cannot take the focus now or that another lies over, as the result
// panel lies over the track list; none when there is no other.
QWidget *nextTabStop(const std::vector<QWidget *> &stops, QWidget *window, bool forward);
