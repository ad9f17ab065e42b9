/*
 * Checks setting values and words the refusal for a bad one. The two word settings are folded to
 * lower case and matched whole, giving back the matched spelling or nothing; their problem texts
 * call that same match, so the two answers can't disagree. Numbers are compared with the header's
 * limits, both ends included. Nothing is stored between calls.
 */
#include "component/SettingRules.h"

namespace tessaro {

namespace {

// ASCII only: the words are English and a locale must not change the answer.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace

std::optional<std::string> CSettingRules::align(std::string_view text)
{
    std::string lower = lowerAscii(text);
    // Folded before the comparison, so "Centre" comes back as "center"; spaces are not trimmed, so
    // " left" is refused.
    if (lower == "centre") lower = "center";
    if (lower == "left" || lower == "center" || lower == "right") return lower;
    return std::nullopt;
}

std::optional<std::string> CSettingRules::valign(std::string_view text)
{
    std::string lower = lowerAscii(text);
    if (lower == "bottom" || lower == "middle" || lower == "top") return lower;
    return std::nullopt;
}

std::string CSettingRules::alignProblem(std::string_view text)
{
    if (align(text)) return {};
    return "align must be left, center (or centre) or right, not '" + std::string(text) + "'";
}

std::string CSettingRules::valignProblem(std::string_view text)
{
    if (valign(text)) return {};
    return "valign must be bottom, middle or top, not '" + std::string(text) + "'";
}

std::string CSettingRules::opacityProblem(int32_t percent)
{
    if (percent >= 0 && percent <= kMaxOpacity) return {};
    return "opacity must be 0 to " + std::to_string(kMaxOpacity) + " percent, not " + std::to_string(percent);
}

std::string CSettingRules::sizeProblem(std::string_view name, int32_t points)
{
    if (points >= kMinSize) return {};
    // The -1 is written out here, not taken from kMinSize, so the two must change together.
    return std::string(name) + " must be -1 (the picture's pixels), 0 or more points, not " + std::to_string(points);
}

std::string CSettingRules::jobsProblem(int32_t jobs)
{
    // There is no upper limit here: 0 is refused, 1000 passes.
    if (jobs >= kMinJobs) return {};
    return "jobs must be " + std::to_string(kMinJobs) + " or more, not " + std::to_string(jobs);
}

} // namespace tessaro
