// A core file that reaches up into the window; the layer check must refuse it.
#include "controls/ListBox.h"
