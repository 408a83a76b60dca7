#include "pickuplog/signatureink.h"
