#include "vpad/dispatchbinder.h"
