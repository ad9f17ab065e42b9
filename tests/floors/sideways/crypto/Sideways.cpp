// Crypto and platform share a floor: neither may include the other.
#include "platform/Random.h"
