#pragma once
#include "reader/Upward.h"
