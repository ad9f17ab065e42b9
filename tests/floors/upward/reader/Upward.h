#pragma once
// A reader header that reaches up into the engine: the check must name it.
#include "stamp/Engine.h"
