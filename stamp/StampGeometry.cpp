/*
 * Works out the matrices and sizes that put a stamp's own box on a page. Placement moves the box's
 * centre to the origin, turns it there and moves it to its place, with Matrix::after chaining the
 * steps so that the rightmost acts first. placedStampMatrix does this for a corner already chosen,
 * while diagonalPlacement takes its centre, sides and turn from visiblePage and picks the angle
 * and scale itself. SideSetting::read parses a width or height, and relativeSize turns a pair of
 * them into a size against the same visible page. Angles are degrees, counter-clockwise, and pass
 * through turnOf, which keeps quarter turns exact.
 */
#include "stamp/StampGeometry.h"

#include "stamp/PdfNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace tessaro {

namespace {

// Decimals of a matrix's turning part (as the picture's has always been
// written) and of its offsets, in points.
constexpr int kTurnDecimals = 6;
// Offsets need fewer decimals than the turning part, whose numbers are multiplied by coordinates:
// an error of 0.0000005 there moves a point 1000 points away by 0.0005.
constexpr int kOffsetDecimals = 4;

// Degrees taken into [0, 360).
double normalDegrees(double degrees)
{
    // An infinite or NaN angle counts as no turn, so that it cannot spread into every number of
    // the matrix.
    if (!std::isfinite(degrees)) return 0.0;
    const double turned = std::fmod(degrees, 360.0);
    return turned < 0.0 ? turned + 360.0 : turned;
}

// The cosine and sine of an angle, exact at quarter turns.
void turnOf(double degrees, double& cosine, double& sine)
{
    // Taking the angle into one turn first lets the exact comparisons catch -90 and 450 as well as
    // 270 and 90. The library's cosine of 90 degrees is a tiny number rather than 0, hence the
    // fixed values.
    const double a = normalDegrees(degrees);
    if (a == 0.0) { cosine = 1.0; sine = 0.0; return; }
    if (a == 90.0) { cosine = 0.0; sine = 1.0; return; }
    if (a == 180.0) { cosine = -1.0; sine = 0.0; return; }
    if (a == 270.0) { cosine = 0.0; sine = -1.0; return; }
    const double radians = a * std::numbers::pi / 180.0;
    cosine = std::cos(radians);
    sine = std::sin(radians);
}

} // namespace

Matrix Matrix::rotation(double degrees)
{
    double cosine = 1.0, sine = 0.0;
    turnOf(degrees, cosine, sine);
    return {cosine, sine, -sine, cosine, 0.0, 0.0};
}

// The order matters: translation(10, 0).after(rotation(90)) sends (1, 0) to (0, 1) and then to
// (10, 1), while the reverse order turns the shift as well and gives (0, 11).
Matrix Matrix::after(const Matrix& first) const noexcept
{
    // Row vectors, as PDF writes them: [x y 1] x first x this.
    return {first.a * a + first.b * c,         first.a * b + first.b * d,
            first.c * a + first.d * c,         first.c * b + first.d * d,
            first.e * a + first.f * c + e,     first.e * b + first.f * d + f};
}

Point Matrix::apply(Point p) const noexcept { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

std::string Matrix::cm() const
{
    return pdfNumber(a, kTurnDecimals) + " " + pdfNumber(b, kTurnDecimals) + " " + pdfNumber(c, kTurnDecimals) + " "
        + pdfNumber(d, kTurnDecimals) + " " + pdfNumber(e, kOffsetDecimals) + " " + pdfNumber(f, kOffsetDecimals)
        + " cm";
}

Bounds boundsOf(const Matrix& m, const DrawnSize& own)
{
    const Point first = m.apply({0.0, 0.0});
    // Starts from a mapped corner, not from zeros, which would pull the page's origin into the
    // bounds. An affine map keeps the extremes at the corners, so the other three complete the
    // result, also for a negative width or height.
    Bounds b{first.x, first.y, first.x, first.y};
    for (const Point corner : {Point{own.width, 0.0}, Point{0.0, own.height}, Point{own.width, own.height}}) {
        const Point p = m.apply(corner);
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.bottom = std::min(b.bottom, p.y);
        b.top = std::max(b.top, p.y);
    }
    return b;
}

DrawnSize turnedBounds(const DrawnSize& own, double degrees)
{
    double cosine = 1.0, sine = 0.0;
    turnOf(degrees, cosine, sine);
    const double w = std::abs(own.width);
    const double h = std::abs(own.height);
    // Each side is the sum of what the width and the height contribute to it: 100 x 20 turned by
    // 90 degrees gives 20 x 100, and by 45 degrees about 84.9 x 84.9.
    return {w * std::abs(cosine) + h * std::abs(sine), w * std::abs(sine) + h * std::abs(cosine)};
}

// The stamp's centre goes to the bounds' centre: own box centred on the
// origin, turned, moved into the bounds, which the page's turn and the
// placed corner put on the page.
Matrix placedStampMatrix(const StampPosition& placed, const DrawnSize& own, double degrees)
{
    const DrawnSize bounds = turnedBounds(own, degrees);
    const Matrix centred = Matrix::translation(-own.width / 2.0, -own.height / 2.0);
    // Turns about the origin, then shifts by half the bounds so that their lower-left corner lies
    // at (0, 0), the point that onPage carries to the placed corner.
    const Matrix inBounds = Matrix::translation(bounds.width / 2.0, bounds.height / 2.0).after(Matrix::rotation(degrees));
    const Matrix onPage = Matrix::translation(placed.stampX, placed.stampY)
                              .after(Matrix::rotation(static_cast<double>(placed.stampAngle)));
    // For a 100 x 20 box at 90 degrees, placed at (50, 60) with angle 0, the corner (0, 0) goes to
    // (-50, -10), (10, -50), (20, 0) and at last (70, 60), the lower-right corner of the bounds.
    return onPage.after(inBounds).after(centred);
}

VisiblePage visiblePage(const PageBox& box, int32_t rotate, bool followRotate)
{
    const int32_t turn = followRotate ? CStampPlacement::normalizeRotation(rotate) : 0;
    // The absolute value lets the box's corners come in either order; the centre below does not
    // depend on their order.
    const double across = std::abs(static_cast<double>(box.urx) - box.llx);
    const double up = std::abs(static_cast<double>(box.ury) - box.lly);
    const bool sideways = turn == 90 || turn == 270;
    VisiblePage page;
    page.width = sideways ? up : across;
    page.height = sideways ? across : up;
    page.centre = {(static_cast<double>(box.llx) + box.urx) / 2.0, (static_cast<double>(box.lly) + box.ury) / 2.0};
    page.turn = turn;
    return page;
}

DiagonalPlacement diagonalPlacement(const VisiblePage& page, const DrawnSize& own)
{
    DiagonalPlacement out;
    const double diagonal = std::hypot(page.width, page.height);
    out.degrees = std::atan2(page.height, page.width) * 180.0 / std::numbers::pi;
    const double ownWidth = std::abs(own.width);
    // A stamp without width would divide by zero, so it starts from scale 1.
    out.scale = ownWidth > 0.0 && diagonal > 0.0 ? DiagonalPlacement::kShare * diagonal / ownWidth : 1.0;
    // The turned box's bounds at scale 1, which must fit the page's sides.
    const DrawnSize turned = turnedBounds(own, out.degrees);
    if (turned.width > 0.0 && turned.height > 0.0) {
        // On a 600 x 800 page the diagonal is 1000. A 200 x 20 stamp gets scale 4 and turned
        // bounds of 136 x 172, which would allow 4.41, so 4 stays. A 100 x 100 stamp asks for 8,
        // but its bounds of 140 x 140 cut that to 600 / 140, about 4.29.
        out.scale = std::min({out.scale, page.width / turned.width, page.height / turned.height});
    }
    // The centre of the scaled box onto the page's, turned along the
    // diagonal as displayed and by the page's turn.
    const Matrix centred = Matrix::translation(-own.width * out.scale / 2.0, -own.height * out.scale / 2.0);
    // Holds no scale of its own: the caller has to draw the box already scaled by out.scale, or it
    // will be off centre.
    out.matrix = Matrix::translation(page.centre.x, page.centre.y)
                     .after(Matrix::rotation(page.turn + out.degrees))
                     .after(centred);
    return out;
}

std::optional<SideSetting> SideSetting::read(std::string_view text, std::string& error)
{
    const bool percent = !text.empty() && text.back() == '%';
    const std::string_view number = percent ? text.substr(0, text.size() - 1) : text;
    SideSetting side;
    side.percent = percent;
    bool whole = !number.empty();
    if (percent) {
        // The fixed format takes no exponent, so "1e2%" stops at the e and fails the test that the
        // whole text was read. The range test below also turns away "nan%" and "inf%", which
        // from_chars can parse.
        const auto result = std::from_chars(number.data(), number.data() + number.size(), side.value,
                                           std::chars_format::fixed);
        whole = whole && result.ec == std::errc() && result.ptr == number.data() + number.size();
        if (whole && side.value > 0.0 && side.value <= kMaxPercent) return side;
    } else {
        int32_t points = 0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), points);
        // A number too large for 32 bits fails through ec, and trailing characters, as in "12.5"
        // or "120pt", through ptr.
        if (whole && result.ec == std::errc() && result.ptr == number.data() + number.size()) {
            side.value = points;
            return side;
        }
    }
    error = "bad size '" + std::string(text) + "': a whole number of points, or a share of the page above 0% and up to "
        + pdfNumber(kMaxPercent, 0) + "% (\"30%\")";
    return std::nullopt;
}

DrawnSize relativeSize(const SideSetting& width, const SideSetting& height, const VisiblePage& page,
                       const DrawnSize& natural)
{
    // Sizes in points are already part of natural, so nothing is left to work out without a
    // percentage.
    if (!width.percent && !height.percent) return natural;
    const auto given = [](const SideSetting& side, double pageSide) -> std::optional<double> {
        if (side.percent) return side.value / 100.0 * pageSide;
        // -1 and 0 mean that the side follows the other one; other point values are taken as they
        // are.
        if (side.value == -1.0 || side.value == 0.0) return std::nullopt;
        return side.value;
    };
    const std::optional<double> w = given(width, page.width);
    const std::optional<double> h = given(height, page.height);
    if (w && h) return {*w, *h};
    // For 30% of a 600-point page and a natural size of 200 x 100 this gives 180 x 90. The ratio
    // loses its sign, and a natural width of 0, which has no ratio, leaves the natural height.
    if (w) return {*w, natural.width != 0.0 ? std::abs(*w) * std::abs(natural.height / natural.width) : natural.height};
    // The height is set here: at least one side is a percentage, which always yields a value, and
    // the width yielded none.
    return {natural.height != 0.0 ? std::abs(*h) * std::abs(natural.width / natural.height) : natural.width, *h};
}

} // namespace tessaro
