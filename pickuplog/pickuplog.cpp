#include "pickuplog/pickuplog.h"
