// ClickableNow: whether a person could click a control at this moment: it is enabled and shown, and
// no other control lies over it. Keys and shortcuts that press a control ask this first, so that
// they never reach what the mouse cannot.
#pragma once

class QWidget;

bool isClickableNow(const QWidget *control);

// Another control lies over the control's centre, as the result panel lies over the track list.
bool isCovered(const QWidget *control);
