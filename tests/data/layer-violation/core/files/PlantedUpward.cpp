// A file of the core's bottom folder that reaches up into the library's; the check must refuse it.
#include "library/Planted.h"
