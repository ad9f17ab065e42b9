// The q/Q follower of page content. Content reaches it in pieces whose
// bounds depend on how it was stored and on which thread it is read, so the
// counts must not depend on them: the content is fed whole and in pieces of
// sizes the first byte chooses, and both must agree.
#include "stamp/ContentNesting.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t longest = data[0] % 16 + 1;
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

    CContentNesting whole;
    whole.feed(content);
    whole.finish();

    CContentNesting pieces;
    size_t piece = 1;
    for (size_t at = 0; at < content.size(); at += piece, piece = piece % longest + 1) {
        pieces.feed(content.substr(at, piece));
    }
    pieces.finish();

    if (whole.depth() != pieces.depth() || whole.lowest() != pieces.lowest()) __builtin_trap();
    if (whole.lowest() > 0 || whole.lowest() > whole.depth()) __builtin_trap();
    return 0;
}
