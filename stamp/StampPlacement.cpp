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

CStampPlacement::CStampPlacement(const StampOptions& options, std::string gsName, std::string imName,
                                 PictureInfo picture)
    : m_options(options)
    , m_gsName(std::move(gsName))
    , m_imName(std::move(imName))
    , m_picture(picture)
{
}

namespace {

// One axis of the page as it is displayed, in page space: display
// coordinate 0 lies on the page edge `low`, and grows toward `high`, which
// is `dir` (+1 or -1) along the page axis named by pageX.
struct DisplayAxis {
    bool pageX;
    double low;
    double high;
    int dir;
};

// An offset from one edge of the axis toward the other. Moving up the page
// axis adds to the truncated edge; moving down truncates the difference, as
// for an unturned page (an edge of -10.7 plus 20 gives 10).
int32_t fromEdge(const DisplayAxis& axis, bool fromHigh, int32_t offset)
{
    const double edge = fromHigh ? axis.high : axis.low;
    const int step = fromHigh ? -axis.dir : axis.dir;
    return step > 0 ? add32(trunc32(edge), offset) : trunc32(edge - offset);
}

// Moves a page coordinate back along the displayed axis by a picture length.
int32_t backBy(const DisplayAxis& axis, int32_t value, float length)
{
    const int64_t shift = trunc32(static_cast<double>(length));
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} - axis.dir * shift, INT32_MIN, INT32_MAX));
}

} // namespace

int32_t CStampPlacement::normalizeRotation(int32_t rotate)
{
    const int32_t r = rotate % 360;
    return r < 0 ? r + 360 : r;
}

// The stamp is placed in the page as it is displayed: the settings measure
// from the displayed edges exactly as on an unturned page (posh across,
// posv up, the flips from the right and from the top, -1 the middle), and the
// picture is drawn turned by the page's rotation so that it stands upright.
// Rotations that are not quarter turns keep the lower-left corner of the box
// and only turn the picture.
StampPosition CStampPlacement::placeStamp(const PageBox& box, int32_t rotate) const
{
    const int32_t r = m_options.noforce ? normalizeRotation(rotate) : 0;
    const int32_t posh = m_options.posh;
    const int32_t posv = m_options.posv;
    const double llx = box.llx, lly = box.lly, urx = box.urx, ury = box.ury;

    float shift = 0.0f;
    if (m_options.align != "left") {
        shift = static_cast<float>(m_options.width);
        if (m_options.align == "center") shift *= 0.5f;
    }

    if (r % 90 != 0) {
        // Any other angle: the corner, turned; centring and alignment move
        // the anchor as on a quarter turn.
        StampPosition p{trunc32(llx), trunc32(lly), static_cast<float>(r)};
        if (posh == -1) p.stampY = trunc32((lly + ury) * 0.5);
        if (posv == -1) p.stampX = trunc32((llx + urx) * 0.5);
        p.stampY = backBy({false, lly, ury, 1}, p.stampY, shift);
        return p;
    }

    DisplayAxis across{true, llx, urx, 1};
    DisplayAxis up{false, lly, ury, 1};
    switch (r) {
    case 90:
        across = {false, lly, ury, 1};
        up = {true, urx, llx, -1};
        break;
    case 180:
        across = {true, urx, llx, -1};
        up = {false, ury, lly, -1};
        break;
    case 270:
        across = {false, ury, lly, -1};
        up = {true, llx, urx, 1};
        break;
    default:
        break;
    }

    int32_t onAcross = fromEdge(across, m_options.fliph, posh);
    int32_t onUp = fromEdge(up, m_options.flipv, posv);
    // Centring takes the middle of the box, wherever the box lies: half its
    // width from the origin would miss a crop box that does not start there.
    if (posh == -1) onAcross = trunc32((across.low + across.high) * 0.5);
    if (posv == -1) onUp = trunc32((up.low + up.high) * 0.5);
    onAcross = backBy(across, onAcross, shift);

    StampPosition p;
    p.stampX = across.pageX ? onAcross : onUp;
    p.stampY = across.pageX ? onUp : onAcross;
    p.stampAngle = static_cast<float>(r);
    return p;
}

std::string CStampPlacement::openingStream(int32_t saves)
{
    if (saves <= 1) return kOpeningStream;
    std::string content;
    for (int32_t i = 0; i < saves; ++i) content += "q\n";
    return " 0 obj\n<<\n/Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "endstream\nendobj\n";
}

std::string CStampPlacement::makeStampObject(const PageBox& box, int32_t rotate, int32_t restores) const
{
    const StampPosition p = placeStamp(box, rotate);
    // Quarter turns are exact, so that a turned picture is not drawn a
    // little askew; other angles are computed.
    double cosine = 0.0;
    double sine = 0.0;
    switch (static_cast<int32_t>(p.stampAngle)) {
    case 0: cosine = 1.0; break;
    case 90: sine = 1.0; break;
    case 180: cosine = -1.0; break;
    case 270: sine = -1.0; break;
    default: {
        const double theta = static_cast<double>(p.stampAngle) * std::numbers::pi / 180.0;
        cosine = std::cos(theta);
        sine = std::sin(theta);
    }
    }
    const auto a = static_cast<float>(cosine);
    const auto b = static_cast<float>(sine);
    const auto c = static_cast<float>(-sine);
    const double d = cosine;

    std::string content;
    for (int32_t i = 0; i < std::max(restores, 1); ++i) content += "\nQ";
    content += "\nq\n/" + m_gsName + " gs\n1 0 0 1 " + std::to_string(p.stampX) + " "
        + std::to_string(p.stampY) + " cm\n" + sixDecimals(a) + " " + sixDecimals(b) + " " + sixDecimals(c) + " "
        + sixDecimals(d) + " 0 0 cm\n" + std::to_string(m_options.width) + " 0 0 " + std::to_string(m_options.height)
        + " 0 0 cm\n/" + m_imName + " Do\nQ\n";
    return " 0 obj\n<<\n/Length " + std::to_string(content.size()) + " \n>>\nstream\n" + content
        + "\nendstream\nendobj\n";
}

} // namespace tessaro
