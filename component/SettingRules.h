#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The values the engine can use for the settings that take only some, and
// the reason given when a value is not one of them. The extended automation
// interface and the library's checked puts refuse what these refuse; the
// original interface keeps taking any value, as its callers expect.
class CSettingRules {
public:
    // "left", "center" (also spelt "centre") or "right" in any case, in the
    // spelling the engine compares; nothing for any other text.
    static std::optional<std::string> align(std::string_view text);
    // "bottom", "middle" or "top" in any case, in lower case.
    static std::optional<std::string> valign(std::string_view text);

    // Each answers the empty text when the value is usable, else why not.
    static std::string alignProblem(std::string_view text);
    static std::string valignProblem(std::string_view text);
    static std::string opacityProblem(int32_t percent);
    static std::string sizeProblem(std::string_view name, int32_t points);
    static std::string jobsProblem(int32_t jobs);

    static constexpr int32_t kMaxOpacity = 100;  // percent: fully opaque
    // Sizes below this mean nothing: -1 is the picture's own size, 0 (from
    // the other side or the picture's resolution) and up are points.
    static constexpr int32_t kMinSize = -1;
    // A list needs one job at a time at least to get anywhere.
    static constexpr int32_t kMinJobs = 1;
};

} // namespace tessaro
