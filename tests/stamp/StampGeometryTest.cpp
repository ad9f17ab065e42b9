// A stamp turned about its centre, laid along the page's diagonal, or sized
// by the page: judged on the page as a reader displays it, whatever the
// page's /Rotate.

#include "stamp/StampGeometry.h"
#include "stamp/StampOptions.h"
#include "stamp/StampPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace tessaro;

namespace {

constexpr PageBox kLetter{0, 0, 612, 792};
constexpr PageBox kLandscapeA3{0, 0, 1191, 842};
constexpr PageBox kCropped{100, 50, 500, 650};  // a crop box away from the origin
constexpr DrawnSize kStamp{100, 40};
constexpr double kNear = 1e-6;

// A page point where the reader displays it: the box turned clockwise by
// /Rotate, its displayed lower-left corner at (0, 0).
Point displayed(const PageBox& box, int32_t rotate, Point p)
{
    const double left = std::min(box.llx, box.urx), right = std::max(box.llx, box.urx);
    const double bottom = std::min(box.lly, box.ury), top = std::max(box.lly, box.ury);
    switch (CStampPlacement::normalizeRotation(rotate)) {
    case 90: return {p.y - bottom, right - p.x};
    case 180: return {right - p.x, top - p.y};
    case 270: return {top - p.y, p.x - left};
    default: return {p.x - left, p.y - bottom};
    }
}

// The stamp's own box as displayed: its bounds, and the direction and
// length of its bottom edge (the text's baseline).
struct Shown {
    Bounds bounds;
    double degrees = 0.0;
    double length = 0.0;
    Point centre;
};

Shown shown(const Matrix& m, const DrawnSize& own, const PageBox& box, int32_t rotate)
{
    Shown s;
    const Point corners[4] = {{0, 0}, {own.width, 0}, {0, own.height}, {own.width, own.height}};
    Point d[4];
    for (int i = 0; i < 4; ++i) d[i] = displayed(box, rotate, m.apply(corners[i]));
    s.bounds = {d[0].x, d[0].y, d[0].x, d[0].y};
    for (const Point& p : d) {
        s.bounds.left = std::min(s.bounds.left, p.x);
        s.bounds.right = std::max(s.bounds.right, p.x);
        s.bounds.bottom = std::min(s.bounds.bottom, p.y);
        s.bounds.top = std::max(s.bounds.top, p.y);
    }
    s.degrees = std::atan2(d[1].y - d[0].y, d[1].x - d[0].x) * 180.0 / std::numbers::pi;
    s.length = std::hypot(d[1].y - d[0].y, d[1].x - d[0].x);
    s.centre = {(d[0].x + d[3].x) / 2, (d[0].y + d[3].y) / 2};
    return s;
}

// Degrees into (-180, 180], for comparing directions.
double direction(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// Where placement puts the turned stamp's bounds, as it puts an upright
// picture of that size (whole points, as the settings are).
StampPosition placeBounds(const DrawnSize& bounds, const PageBox& box, int32_t rotate, const char* align,
                          const char* valign, int32_t posh, int32_t posv)
{
    StampOptions options;
    options.width = static_cast<int32_t>(std::lround(bounds.width));
    options.height = static_cast<int32_t>(std::lround(bounds.height));
    options.align = align;
    options.valign = valign;
    options.posh = posh;
    options.posv = posv;
    return CStampPlacement(options, "GS1", "Im1").placeStamp(box, rotate);
}

} // namespace

// Every angle on every page turn: the stamp shows turned by the angle on the
// display, unscaled, and its bounding box sits where align, valign, posh and
// posv put an upright stamp's box.
TEST(StampGeometry, TurnedStampsBoundsArePlacedAsAnUprightStamp)
{
    struct Placing {
        const char* align;
        const char* valign;
        int32_t posh;
        int32_t posv;
    };
    const Placing placings[] = {{"left", "bottom", 20, 10}, {"center", "middle", -1, -1}, {"right", "top", 300, 400}};
    for (const PageBox& box : {kLetter, kCropped}) {
        for (const int32_t rotate : {0, 90, 180, 270, -90}) {
            const VisiblePage page = visiblePage(box, rotate, true);
            for (const double degrees : {0.0, 30.0, 90.0, 180.0, -45.0}) {
                for (const Placing& p : placings) {
                    SCOPED_TRACE("box " + std::to_string(box.llx) + " /Rotate " + std::to_string(rotate) + ", "
                                 + std::to_string(degrees) + " degrees, " + p.align + "/" + p.valign);
                    const DrawnSize bounds = turnedBounds(kStamp, degrees);
                    const StampPosition placed = placeBounds(bounds, box, rotate, p.align, p.valign, p.posh, p.posv);
                    const Shown s = shown(placedStampMatrix(placed, kStamp, degrees), kStamp, box, rotate);
                    EXPECT_NEAR(direction(s.degrees - degrees), 0.0, kNear);
                    EXPECT_NEAR(s.length, kStamp.width, kNear);
                    EXPECT_NEAR(s.bounds.right - s.bounds.left, bounds.width, kNear);
                    EXPECT_NEAR(s.bounds.top - s.bounds.bottom, bounds.height, kNear);
                    // Across: posh from the left (-1 the middle), moved back by the
                    // whole or half width; up: posv, moved down by valign's share.
                    const double share = p.align == std::string("left") ? 0.0 : p.align == std::string("center") ? 0.5 : 1.0;
                    const double across = p.posh == -1 ? page.width / 2 : p.posh;
                    const double up = p.posv == -1 ? page.height / 2 : p.posv;
                    const double lift = p.valign == std::string("bottom") ? 0.0 : p.valign == std::string("middle") ? 0.5 : 1.0;
                    // Whole points: the settings' sizes and the placed corner are truncated.
                    EXPECT_NEAR(s.bounds.left, across - share * bounds.width, 1.0);
                    EXPECT_NEAR(s.bounds.bottom, up - lift * bounds.height, 1.0);
                }
            }
        }
    }
}

// The bounds of a turned stamp, exact at quarter turns.
TEST(StampGeometry, TurnedBoundsAndQuarterTurnsAreExact)
{
    struct Case {
        double degrees;
        double width;
        double height;
    };
    const Case cases[] = {
        {0, 100, 40},   {90, 40, 100},  {180, 100, 40}, {270, 40, 100}, {-90, 40, 100}, {450, 40, 100},
        {30, 100 * std::sqrt(3.0) / 2 + 20, 50 + 40 * std::sqrt(3.0) / 2},
        {-45, 140 / std::sqrt(2.0), 140 / std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        const DrawnSize b = turnedBounds(kStamp, c.degrees);
        EXPECT_NEAR(b.width, c.width, kNear) << c.degrees;
        EXPECT_NEAR(b.height, c.height, kNear) << c.degrees;
    }
    EXPECT_EQ(Matrix::rotation(90).cm(), "0 1 -1 0 0 0 cm");
    EXPECT_EQ(Matrix::rotation(-180).cm(), "-1 0 0 -1 0 0 cm");
    EXPECT_EQ(Matrix::rotation(30).cm(), "0.866025 0.5 -0.5 0.866025 0 0 cm");
    // Upright and unturned, the matrix only moves the box to the placed corner.
    EXPECT_EQ(placedStampMatrix({20, 10, 0.0f}, kStamp, 0).cm(), "1 0 0 1 20 10 cm");
    EXPECT_EQ(placedStampMatrix({602, 20, 90.0f}, kStamp, 0).cm(), "0 1 -1 0 602 20 cm");
    const Bounds b = boundsOf(placedStampMatrix({0, 0, 0.0f}, kStamp, 90), kStamp);
    EXPECT_NEAR(b.left, 0, kNear);
    EXPECT_NEAR(b.right, 40, kNear);
    EXPECT_NEAR(b.top, 100, kNear);
}

// Along the diagonal from the displayed lower left to upper right, centred,
// its width 80% of the diagonal: Letter, landscape A3, a page turned 90
// degrees, one turned 270 and one whose turn is not followed. A line of
// text is long for its height (a tenth here).
TEST(StampGeometry, DiagonalSpansFourFifthsOfTheDisplayedDiagonal)
{
    constexpr DrawnSize kLine{100, 10};
    struct Case {
        const char* name;
        PageBox box;
        int32_t rotate;
        bool followRotate;
        double shownWidth;
        double shownHeight;
    };
    const Case cases[] = {
        {"Letter", kLetter, 0, true, 612, 792},
        {"landscape A3", kLandscapeA3, 0, true, 1191, 842},
        {"Letter turned 90", kLetter, 90, true, 792, 612},
        {"Letter turned 270", kLetter, 270, true, 792, 612},
        {"cropped, turned 180", kCropped, 180, true, 400, 600},
        {"Letter turned 90, turn not followed", kLetter, 90, false, 612, 792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VisiblePage page = visiblePage(c.box, c.rotate, c.followRotate);
        EXPECT_NEAR(page.width, c.shownWidth, kNear);
        EXPECT_NEAR(page.height, c.shownHeight, kNear);
        const DiagonalPlacement d = diagonalPlacement(page, kLine);
        const DrawnSize scaled{kLine.width * d.scale, kLine.height * d.scale};
        const int32_t shownTurn = c.followRotate ? c.rotate : 0;
        const Shown s = shown(d.matrix, scaled, c.box, shownTurn);
        const double diagonal = std::hypot(c.shownWidth, c.shownHeight);
        EXPECT_NEAR(s.length, 0.8 * diagonal, 1e-6);
        EXPECT_NEAR(direction(s.degrees), std::atan2(c.shownHeight, c.shownWidth) * 180 / std::numbers::pi, kNear);
        EXPECT_NEAR(d.degrees, std::atan2(c.shownHeight, c.shownWidth) * 180 / std::numbers::pi, kNear);
        EXPECT_NEAR(s.centre.x, c.shownWidth / 2, 1e-6);
        EXPECT_NEAR(s.centre.y, c.shownHeight / 2, 1e-6);
    }
}

// A block too tall to span four fifths of the diagonal on the page (two
// short lines, a square picture) is as large as fits, still centred along it.
TEST(StampGeometry, DiagonalOfATallStampFitsThePage)
{
    for (const DrawnSize own : {DrawnSize{100, 40}, DrawnSize{100, 100}, DrawnSize{30, 100}}) {
        for (const int32_t rotate : {0, 90}) {
            const VisiblePage page = visiblePage(kLetter, rotate, true);
            const DiagonalPlacement d = diagonalPlacement(page, own);
            const DrawnSize scaled{own.width * d.scale, own.height * d.scale};
            const Shown s = shown(d.matrix, scaled, kLetter, rotate);
            EXPECT_LT(s.length, 0.8 * std::hypot(page.width, page.height)) << own.height << " high";
            EXPECT_GE(s.bounds.left, -kNear);
            EXPECT_GE(s.bounds.bottom, -kNear);
            EXPECT_LE(s.bounds.right, page.width + kNear);
            EXPECT_LE(s.bounds.top, page.height + kNear);
            // It touches two opposite edges: no larger would fit.
            EXPECT_TRUE(std::abs(s.bounds.left) < 1e-6 || std::abs(s.bounds.bottom) < 1e-6) << own.height << " high";
            EXPECT_NEAR(s.centre.x, page.width / 2, 1e-6);
            EXPECT_NEAR(direction(s.degrees), d.degrees, kNear);
        }
    }
}

// Width and height as shares of the displayed page; the other side at -1 or
// 0 follows the stamp's aspect ratio (100 x 40 here).
TEST(StampGeometry, SizesAsSharesOfTheVisiblePage)
{
    struct Case {
        const char* width;
        const char* height;
        int32_t rotate;
        double expectWidth;
        double expectHeight;
    };
    const Case cases[] = {
        {"30%", "-1", 0, 183.6, 73.44},        // Letter, 612 wide
        {"30%", "0", 90, 237.6, 95.04},        // turned: 792 across
        {"-1", "10%", 0, 198, 79.2},           // 792 up
        {"50%", "25%", 0, 306, 198},           // each its own share
        {"50%", "60", 0, 306, 60},             // points beside a share
        {"12.5%", "-1", 180, 76.5, 30.6},
        {"120", "-1", 0, 100, 40},             // no share: the natural size stands
    };
    for (const Case& c : cases) {
        std::string error;
        const auto w = SideSetting::read(c.width, error);
        const auto h = SideSetting::read(c.height, error);
        ASSERT_TRUE(w && h) << error;
        const DrawnSize size = relativeSize(*w, *h, visiblePage(kLetter, c.rotate, true), kStamp);
        EXPECT_NEAR(size.width, c.expectWidth, kNear) << c.width << " x " << c.height;
        EXPECT_NEAR(size.height, c.expectHeight, kNear) << c.width << " x " << c.height;
    }
    for (const char* bad : {"", "%", "0%", "-5%", "1001%", "30 %", "12.5", "abc", "3e2%", "99999999999"}) {
        std::string error;
        EXPECT_FALSE(SideSetting::read(bad, error)) << bad;
        EXPECT_EQ(error.rfind("bad size '", 0), 0u) << bad;
    }
}
