// (being written) The virtual pad's late binding as a table.
#include "vpad/dispatchbinder.h"
