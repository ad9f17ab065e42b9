// A second file that includes zlib.
#include <zlib.h>
