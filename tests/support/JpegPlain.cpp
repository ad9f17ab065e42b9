// makeJpeg without libjpeg, for builds where it is missing (the Windows
// cross build): a picture of one colour is blocks of one colour.

#include "tests/support/TestSupport.h"

namespace tessaro::test {

std::string makeJpeg(int width, int height, int components, const std::vector<uint8_t>& colour)
{
    return makeBlockJpeg(width, height, components, [&](int, int) { return colour; });
}

} // namespace tessaro::test
