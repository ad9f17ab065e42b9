#pragma once
// zlib in a header reaches every file that includes it.
#include <zlib.h>
