#include "stamp/StampPlacement.h"

#include "stamp/StampStreams.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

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

// Resolutions below this are damaged values rather than a picture some
// metres wide; they count as none given.
constexpr double kMinDpi = 1.0;
// Points per inch: the resolution a picture that gives none is taken at.
constexpr double kPointsPerInch = 72.0;
// Decimals of a drawn length that is not a whole number of points: a
// ten-thousandth of a point is far below what any device shows.
constexpr int kLengthDecimals = 4;

// A length in the shortest form: whole numbers as integers (as the drawn
// size always was written), others with at most four decimals.
std::string length(double value)
{
    if (value == std::trunc(value) && std::abs(value) < 9.0e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
    std::array<char, 400> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                      kLengthDecimals);
    std::string out(text.data(), result.ptr);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

// Decimals of the scale from points to a page's user units: a unit of
// 75,000 points still keeps seven significant digits.
constexpr int kScaleDecimals = 11;

// The scale in the shortest fixed form that keeps its decimals.
std::string scaleText(double value)
{
    std::array<char, 400> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                                      kScaleDecimals);
    std::string out(text.data(), result.ptr);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

// The box measured in points: the settings are points, whatever unit the
// page's user space has.
PageBox inPoints(const PageBox& box)
{
    if (box.unit == 1.0f) return box;
    const double u = box.unit;
    return {static_cast<float>(box.llx * u), static_cast<float>(box.lly * u), static_cast<float>(box.urx * u),
            static_cast<float>(box.ury * u), 1.0f};
}

double usableDpi(double dpi)
{
    return std::isfinite(dpi) && dpi >= kMinDpi ? dpi : kPointsPerInch;
}

} // namespace

CStampPlacement::CStampPlacement(const StampOptions& options, std::string gsName, std::string imName,
                                 PictureInfo picture)
    : m_options(options)
    , m_size(drawnSize(options.width, options.height, picture))
    , m_gsName(std::move(gsName))
    , m_imName(std::move(imName))
    , m_picture(picture)
{
}

std::optional<double> CStampPlacement::valignShare(std::string_view valign)
{
    const auto is = [&](std::string_view word) {
        return valign.size() == word.size() && std::equal(valign.begin(), valign.end(), word.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
               });
    };
    if (is("bottom")) return 0.0;
    if (is("middle")) return 0.5;
    if (is("top")) return 1.0;
    return std::nullopt;
}

DrawnSize CStampPlacement::drawnSize(int32_t width, int32_t height, const PictureInfo& picture)
{
    // The upright picture: orientations 5 to 8 stand the stored one on its side.
    const bool sideways = picture.orientation >= 5 && picture.orientation <= 8;
    const double pixelsAcross = sideways ? picture.height : picture.width;
    const double pixelsUp = sideways ? picture.width : picture.height;
    if (width == 0 && height == 0) {
        return {pixelsAcross * kPointsPerInch / usableDpi(sideways ? picture.dpiY : picture.dpiX),
                pixelsUp * kPointsPerInch / usableDpi(sideways ? picture.dpiX : picture.dpiY)};
    }
    DrawnSize size{width == -1 ? pixelsAcross : width, height == -1 ? pixelsUp : height};
    // The other side's length, whichever way it draws, times the aspect ratio.
    if (width == 0 && pixelsUp > 0) size.width = std::abs(size.height) * pixelsAcross / pixelsUp;
    if (height == 0 && pixelsAcross > 0) size.height = std::abs(size.width) * pixelsUp / pixelsAcross;
    return size;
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
StampPosition CStampPlacement::placeStamp(const PageBox& pageBox, int32_t rotate) const
{
    const int32_t r = m_options.noforce ? normalizeRotation(rotate) : 0;
    const int32_t posh = m_options.posh;
    const int32_t posv = m_options.posv;
    const PageBox box = inPoints(pageBox);
    const double llx = box.llx, lly = box.lly, urx = box.urx, ury = box.ury;

    float shift = 0.0f;
    if (m_options.align != "left") {
        shift = static_cast<float>(m_size.width);
        if (m_options.align == "center") shift *= 0.5f;
    }
    // The picture's edge at the placed point up the page, as align is across it.
    const auto lift = static_cast<float>(m_size.height * valignShare(m_options.valign).value_or(0.0));

    if (r % 90 != 0) {
        // Any other angle: the corner, turned; centring and alignment move
        // the anchor as on a quarter turn.
        StampPosition p{trunc32(llx), trunc32(lly), static_cast<float>(r)};
        if (posh == -1) p.stampY = trunc32((lly + ury) * 0.5);
        if (posv == -1) p.stampX = trunc32((llx + urx) * 0.5);
        p.stampY = backBy({false, lly, ury, 1}, p.stampY, shift);
        p.stampX = backBy({true, urx, llx, -1}, p.stampX, lift);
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
    onUp = backBy(up, onUp, lift);

    StampPosition p;
    p.stampX = across.pageX ? onAcross : onUp;
    p.stampY = across.pageX ? onUp : onAcross;
    p.stampAngle = static_cast<float>(r);
    return p;
}

// The picture is the unit square scaled to the drawn size, turned by the
// stamp's angle and moved to its position, as drawing() draws it. It
// shows when its bounding box overlaps the page's box with some area; a
// picture that only touches an edge shows nothing.
bool CStampPlacement::fallsOutside(const PageBox& pageBox, int32_t rotate) const
{
    const StampPosition p = placeStamp(pageBox, rotate);
    const PageBox box = inPoints(pageBox);
    const double theta = static_cast<double>(p.stampAngle) * std::numbers::pi / 180.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    const double w = m_size.width;
    const double h = m_size.height;
    double left = p.stampX, right = p.stampX, bottom = p.stampY, top = p.stampY;
    for (const auto& [u, v] : {std::pair{w, 0.0}, std::pair{0.0, h}, std::pair{w, h}}) {
        const double x = p.stampX + cosine * u - sine * v;
        const double y = p.stampY + sine * u + cosine * v;
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    const double boxLeft = std::min(box.llx, box.urx), boxRight = std::max(box.llx, box.urx);
    const double boxBottom = std::min(box.lly, box.ury), boxTop = std::max(box.lly, box.ury);
    return right <= boxLeft || left >= boxRight || top <= boxBottom || bottom >= boxTop;
}

std::string CStampPlacement::outsideWarning(int32_t pages, int32_t firstPage)
{
    const std::string which = pages == 1 ? "page " + std::to_string(firstPage)
                                         : std::to_string(pages) + " stamped pages (the first is page "
                                               + std::to_string(firstPage) + ")";
    return "\nwarning: the picture lies wholly outside the visible area of " + which
         + ": nothing of it shows there\n";
}

std::string CStampPlacement::pictureMatrix() const
{
    // The image's unit square, (u, v) with v up, onto the upright rectangle
    // W x H: x = a u + c v + e, y = b u + d v + f. An orientation tells
    // where the stored picture's first row and column belong when upright.
    const std::string w = length(m_size.width);
    const std::string h = length(m_size.height);
    const std::string mw = length(-m_size.width);
    const std::string mh = length(-m_size.height);
    switch (m_picture.orientation) {
    case 2: return mw + " 0 0 " + h + " " + w + " 0";        // mirrored left to right
    case 3: return mw + " 0 0 " + mh + " " + w + " " + h;    // upside down
    case 4: return w + " 0 0 " + mh + " 0 " + h;             // mirrored top to bottom
    case 5: return "0 " + mh + " " + mw + " 0 " + w + " " + h; // rows become columns
    case 6: return "0 " + mh + " " + w + " 0 0 " + h;        // stored turned a quarter left
    case 7: return "0 " + h + " " + w + " 0 0 0";            // rows become columns, reversed
    case 8: return "0 " + h + " " + mw + " 0 " + w + " 0";   // stored turned a quarter right
    default: return w + " 0 0 " + h + " 0 0";                // 1, and any value a file should not hold
    }
}

std::string CStampPlacement::drawing(const PageBox& box, int32_t rotate) const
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
    // On a page whose unit is not the point, the position and the size,
    // in points, are scaled to its units first.
    std::string units;
    if (box.unit != 1.0f) {
        const std::string scale = scaleText(1.0 / static_cast<double>(box.unit));
        units = scale + " 0 0 " + scale + " 0 0 cm\n";
    }
    return "q\n/" + m_gsName + " gs\n" + units + "1 0 0 1 " + std::to_string(p.stampX) + " " + std::to_string(p.stampY)
        + " cm\n" + sixDecimals(a) + " " + sixDecimals(b) + " " + sixDecimals(c) + " " + sixDecimals(d)
        + " 0 0 cm\n" + pictureMatrix() + " cm\n/" + m_imName + " Do\nQ\n";
}

std::string CStampPlacement::hiddenWarning(int32_t pages, int32_t firstPage)
{
    const std::string which = pages == 1 ? "page " + std::to_string(firstPage)
                                         : std::to_string(pages) + " stamped pages (the first is page "
                                               + std::to_string(firstPage) + ")";
    return "the picture may not show on " + which
         + ": readers may read the page's damaged or unfinished content (an inline image, a string) on into the "
           "stamp";
}

std::string CStampPlacement::makeStampObject(const PageBox& box, int32_t rotate, int32_t restores,
                                             const std::string& lead) const
{
    return restoringStream(lead, restores, drawing(box, rotate));
}

std::string CStampPlacement::makeUnderObject(const PageBox& box, int32_t rotate) const
{
    return streamObject(drawing(box, rotate));
}

} // namespace tessaro
