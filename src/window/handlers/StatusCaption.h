// StatusCaption: notices in the status caption, shortened to fit, and the whole of a shortened
// text in a box when the caption is clicked, for reading and copying.
#pragma once

#include "controls/EventBoundary.h"

struct Controls;
struct Form;

// Shows a notice in the status caption, cut where the notice says.
void showNotice(Controls &c, const HandlerFailure &notice);

// Shows the whole text behind the caption in a box, when there is one (a notice, a wait); a
// caption set whole, such as an artist's name, has none and a click on it does nothing.
void onStatusCaptionClicked(Form &f);
