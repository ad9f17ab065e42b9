#include "stamp/StampPlacement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tessaro {

namespace {

int32_t trunc32(double value)
{
    // Truncation toward zero; values beyond 32 bits (a hostile box) saturate
    // instead of being undefined.
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t add32(int32_t a, int32_t b)
{
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Six decimals, independent of the process's locale.
std::string sixDecimals(double value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return std::string(text.data(), result.ptr);
}

} // namespace

CStampPlacement::CStampPlacement(const StampOptions& options, std::string gsName, std::string imName)
    : m_options(options)
    , m_gsName(std::move(gsName))
    , m_imName(std::move(imName))
{
}

StampPosition CStampPlacement::placeStamp(const PageBox& box, int32_t rotate) const
{
    const int32_t r = normalizeRotation(rotate);
    const bool rotated = r != 0 && m_options.noforce;
    const int32_t posh = m_options.posh;
    const int32_t posv = m_options.posv;
    const int32_t left = trunc32(box.llx);
    const int32_t bottom = trunc32(box.lly);
    auto fromRight = [&](int32_t offset) { return trunc32(double{box.urx} - offset); };
    auto fromTop = [&](int32_t offset) { return trunc32(double{box.ury} - offset); };

    StampPosition p{left, bottom, 0.0f};
    const bool flipv = m_options.flipv;
    const bool fliph = m_options.fliph;
    if (!rotated) {
        p.stampX = fliph ? fromRight(posh) : add32(left, posh);
        p.stampY = flipv ? fromTop(posv) : add32(bottom, posv);
    } else {
        p.stampAngle = static_cast<float>(r);
        // Each rotation measures from the corner that the turned page shows
        // at its lower left; the flips move to the other corners.
        const bool quarter = r == 90 || r == -270;
        const bool half = r == 180 || r == -180;
        const bool threeQuarter = r == 270 || r == -90;
        if (quarter || half || threeQuarter) {
            if (!flipv && !fliph) {
                if (quarter) p = {fromRight(posv), add32(bottom, posh), p.stampAngle};
                if (half) p = {fromRight(posh), fromTop(posv), p.stampAngle};
                if (threeQuarter) p = {add32(left, posv), fromTop(posh), p.stampAngle};
            } else if (flipv && !fliph) {
                if (quarter) p = {add32(left, posv), add32(bottom, posh), p.stampAngle};
                if (half) p = {fromRight(posh), add32(bottom, posv), p.stampAngle};
                if (threeQuarter) p = {fromRight(posh), fromTop(posv), p.stampAngle};
            } else if (fliph && !flipv) {
                if (quarter) p = {fromRight(posh), fromTop(posv), p.stampAngle};
                if (half) p = {add32(left, posh), fromTop(posv), p.stampAngle};
                if (threeQuarter) p = {add32(left, posv), add32(bottom, posh), p.stampAngle};
            } else {
                // Both flips: the corner opposite the unflipped one.
                if (quarter) p = {add32(left, posv), fromTop(posh), p.stampAngle};
                if (half) p = {add32(left, posh), add32(bottom, posv), p.stampAngle};
                if (threeQuarter) p = {fromRight(posv), add32(bottom, posh), p.stampAngle};
            }
        }
    }

    // Centring takes the middle of the box, wherever the box lies: half its
    // width from the origin would miss a crop box that does not start there.
    const int32_t middleX = trunc32((double{box.llx} + box.urx) * 0.5);
    const int32_t middleY = trunc32((double{box.lly} + box.ury) * 0.5);
    if (posh == -1) {
        if (rotated) p.stampY = middleY;
        else p.stampX = middleX;
    }
    if (posv == -1) {
        if (rotated) p.stampX = middleX;
        else p.stampY = middleY;
    }

    if (m_options.align != "left") {
        float shift = static_cast<float>(m_options.width);
        if (m_options.align == "center") shift *= 0.5f;
        if (rotated) p.stampY = add32(p.stampY, -trunc32(shift));
        else p.stampX = add32(p.stampX, -trunc32(shift));
    }
    return p;
}

std::string CStampPlacement::makeStampObject(const PageBox& box, int32_t rotate) const
{
    const StampPosition p = placeStamp(box, rotate);
    const double theta = static_cast<double>(p.stampAngle) * std::numbers::pi / 180.0;
    const auto a = static_cast<float>(std::cos(theta));
    const auto b = static_cast<float>(std::sin(theta));
    const auto c = static_cast<float>(-std::sin(theta));
    const double d = std::cos(theta);

    const std::string content = "\nQ\nq\n/" + m_gsName + " gs\n1 0 0 1 " + std::to_string(p.stampX) + " "
        + std::to_string(p.stampY) + " cm\n" + sixDecimals(a) + " " + sixDecimals(b) + " " + sixDecimals(c) + " "
        + sixDecimals(d) + " 0 0 cm\n" + std::to_string(m_options.width) + " 0 0 " + std::to_string(m_options.height)
        + " 0 0 cm\n/" + m_imName + " Do\nQ\n";
    return " 0 obj\n<<\n/Length " + std::to_string(content.size()) + " \n>>\nstream\n" + content
        + "\nendstream\nendobj\n";
}

} // namespace tessaro
