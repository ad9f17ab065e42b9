#pragma once

#include <cstdint>
#include <type_traits>

namespace tessaro {

// The fuzz build defines PDFTESSARO_FUZZING. Its inputs are a few kilobytes,
// so a limit sized for real files (hundreds of megabytes) only lets one input
// decode for seconds and hides the thousands that would have run meanwhile.
#ifdef PDFTESSARO_FUZZING
inline constexpr bool kFuzzing = true;
#else
inline constexpr bool kFuzzing = false;
#endif

// A limit or buffer sized for real files, or the much smaller one the fuzz
// build uses: the code stays the same, its limits only trip sooner and its
// buffers cost less to set up for each input.
template <class T>
constexpr T fuzzableLimit(T normal, std::type_identity_t<T> fuzzing) noexcept
{
    return kFuzzing ? fuzzing : normal;
}

// What the fuzz build allows wherever a real file may need hundreds of
// megabytes: far more than an input of the fuzzer's size describes honestly.
inline constexpr int64_t kFuzzByteLimit = 256LL << 10;

} // namespace tessaro
