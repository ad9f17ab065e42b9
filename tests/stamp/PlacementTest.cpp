// Where the stamp goes and how it turns: the two matrix lines that place it.

#include "stamp/StampPlacement.h"
#include "stamp/StampStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string_view>
#include <tuple>

using namespace tessaro;

namespace {

// Corners in the order llx, lly, urx, ury, in points. With the corner at (0, 0), the far edges
// equal the sides, so an expected value such as 782 reads directly as 792 - 10.
constexpr PageBox kLetter{0, 0, 612, 792};
constexpr PageBox kA4{0, 0, 595, 842};

// The turn is compared as text: cosine, sine, negated sine, cosine, with six decimals. The sign in
// "-0.000000" is part of the expected output, so a change that prints a plain zero there fails
// these rows.
const char* const kTurn0 = "1.000000 0.000000 -0.000000 1.000000";
const char* const kTurn90 = "0.000000 1.000000 -1.000000 0.000000";
const char* const kTurn180 = "-1.000000 0.000000 -0.000000 -1.000000";
const char* const kTurn270 = "0.000000 -1.000000 1.000000 0.000000";
// The cosine and the sine of 45 degrees are both 0.7071067..., written as 0.707107.
const char* const kTurn45 = "0.707107 0.707107 -0.707107 0.707107";

// Settings other than the flips: Letter page, posh 20, posv 10, picture 100 wide.
struct Settings {
    // For posh and posv, -1 asks for the middle of the page instead of a distance from an edge.
    int32_t posh = 20;
    int32_t posv = 10;
    const char* align = "left";
    int32_t width = 100;
    PageBox box = kLetter;
    // True lets the stamp follow the page's rotation. With false, a page at 90 gets the position
    // and turn of an unrotated one.
    bool noforce = true;
    const char* valign = "bottom";
};

struct Case {
    const char* name;
    int32_t rotate;
    const char* flips;  // "", "v", "h" or "vh"
    // The expected x and y are the last two numbers of the first matrix line, in page coordinates
    // before any display turn. They are whole numbers and may lie outside the page.
    int32_t x;
    int32_t y;
    const char* turn;
    // The default lets a row leave the settings out, and designated initialisers let it name just
    // those that differ.
    Settings set = {};
};

// The two matrix lines of the stamp stream that place the picture.
std::string placementLines(const std::string& object)
{
    // The result starts at the first translation matrix. If there is none, from is npos and the
    // substr below throws std::out_of_range instead of returning a wrong match.
    const size_t from = object.find("1 0 0 1 ");
    // The search for the second line's end starts after the first " cm\n"; the 4 is that text's
    // length. Without the skip, a stamp at the origin, as in the 45 degree rows, would match " 0 0
    // cm\n" in its own first line and lose the turn.
    const size_t to = object.find(" 0 0 cm\n", object.find(" cm\n", from) + 4);
    return object.substr(from, to - from);
}

} // namespace

TEST(Placement, AnchorAndTurnFollowRotationFlipsCentringAndAlignment)
{
    // Without flips, 90 measures posv from the right edge and posh from the bottom: 612 - 10 = 602
    // and 20. Alignment then moves along the turned baseline: width 101 centred gives 20 - 50 =
    // -30, the half being truncated, and at 180 the sign flips, 592 + 101 = 693. Subtracting
    // INT32_MIN would add 2^31, past the range, so INT32_MAX is expected. The box corner -10.7,
    // 5.9 is cut to -10, 5 before 20 and 10 are added, giving 10, 15.
    const Case cases[] = {
        {"plain", 0, "", 20, 10, kTurn0},
        {"flipv: down from the top", 0, "v", 20, 782, kTurn0},
        {"fliph: in from the right", 0, "h", 592, 10, kTurn0},
        {"both flips: top-right corner", 0, "vh", 592, 782, kTurn0},
        // Turned pages: the same distances from the displayed edges.
        {"90", 90, "", 602, 20, kTurn90},
        {"90 flipv", 90, "v", 10, 20, kTurn90},
        {"90 fliph", 90, "h", 602, 772, kTurn90},
        {"90 both flips", 90, "vh", 10, 772, kTurn90},
        {"180", 180, "", 592, 782, kTurn180},
        {"180 flipv", 180, "v", 592, 10, kTurn180},
        {"180 fliph", 180, "h", 20, 782, kTurn180},
        {"180 both flips", 180, "vh", 20, 10, kTurn180},
        {"270", 270, "", 10, 772, kTurn270},
        {"270 flipv", 270, "v", 602, 772, kTurn270},
        {"270 fliph", 270, "h", 10, 20, kTurn270},
        {"270 both flips", 270, "vh", 602, 20, kTurn270},
        {"-90 is 270", -90, "", 10, 772, kTurn270},
        {"-270 is 90", -270, "", 602, 20, kTurn90},
        {"450 is 90", 450, "", 602, 20, kTurn90},
        {"-450 is 270", -450, "", 10, 772, kTurn270},
        {"45: the corner, turned", 45, "", 0, 0, kTurn45},
        {"45 with flips", 45, "vh", 0, 0, kTurn45},
        {"90 without noforce: as unrotated", 90, "", 20, 10, kTurn0, {.noforce = false}},
        {"centred across", 0, "", 306, 10, kTurn0, {.posh = -1}},
        {"centred up", 0, "", 20, 396, kTurn0, {.posv = -1}},
        {"centred both ways", 0, "", 306, 396, kTurn0, {.posh = -1, .posv = -1}},
        {"centring takes the middle of a box off the origin", 0, "", 300, 400, kTurn0,
         {.posh = -1, .posv = -1, .box = {100, 100, 500, 700}}},
        {"90 centring in a box off the origin", 90, "", 300, 400, kTurn90,
         {.posh = -1, .posv = -1, .box = {100, 100, 500, 700}}},
        {"90 centred: posh goes up the page", 90, "", 602, 396, kTurn90, {.posh = -1}},
        {"90 centred: posv goes across the page", 90, "", 306, 20, kTurn90, {.posv = -1}},
        {"180 centred: posh goes across", 180, "", 306, 782, kTurn180, {.posh = -1}},
        {"270 centred: posh goes down the page", 270, "", 10, 396, kTurn270, {.posh = -1}},
        {"center", 0, "", -30, 10, kTurn0, {.align = "center", .width = 101}},
        {"right", 0, "", -81, 10, kTurn0, {.align = "right", .width = 101}},
        {"other texts subtract the whole width", 0, "", -81, 10, kTurn0, {.align = "Left", .width = 101}},
        {"empty align", 0, "", -81, 10, kTurn0, {.align = "", .width = 101}},
        {"90 center moves down the page", 90, "", 602, -30, kTurn90, {.align = "center", .width = 101}},
        {"180 right moves right on the page", 180, "", 693, 782, kTurn180, {.align = "right", .width = 101}},
        {"270 right moves up the page", 270, "", 10, 873, kTurn270, {.align = "right", .width = 101}},
        {"the smallest width saturates", 0, "", INT32_MAX, 10, kTurn0, {.align = "right", .width = INT32_MIN}},
        {"centred and centre-aligned", 0, "", 256, 10, kTurn0, {.posh = -1, .align = "center", .width = 100}},
        {"A4 right-aligned from the right edge", 0, "h", 475, 10, kTurn0, {.align = "right", .box = kA4}},
        {"A4 top", 0, "v", 20, 832, kTurn0, {.box = kA4}},
        {"corner truncated before the offset", 0, "", 10, 15, kTurn0, {.box = {-10.7f, 5.9f, 612, 792}}},
        {"from the right in floating point", 0, "h", 592, 10, kTurn0, {.box = {0, 0, 612.9f, 792}}},
        // valign: the picture (50 high) hangs from the point, or is centred on it.
        {"valign middle", 0, "", 20, -15, kTurn0, {.valign = "middle"}},
        {"valign top", 0, "", 20, -40, kTurn0, {.valign = "top"}},
        {"valign in any case", 0, "", 20, -40, kTurn0, {.valign = "TOP"}},
        {"valign top from the top edge", 0, "v", 20, 732, kTurn0, {.valign = "top"}},
        {"centred up and valign middle", 0, "", 20, 371, kTurn0, {.posv = -1, .valign = "middle"}},
        {"90 valign top moves down the shown page", 90, "", 652, 20, kTurn90, {.valign = "top"}},
        {"180 valign middle", 180, "", 592, 807, kTurn180, {.valign = "middle"}},
        {"270 valign top", 270, "", -40, 772, kTurn270, {.valign = "top"}},
        {"45 valign middle moves as on a quarter turn", 45, "", 25, 0, kTurn45, {.valign = "middle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StampOptions options;
        // Looking for the letter rather than comparing the whole text lets "vh" set both flips and
        // "" set neither.
        options.flipv = std::string_view(c.flips).find('v') != std::string_view::npos;
        options.fliph = std::string_view(c.flips).find('h') != std::string_view::npos;
        options.posh = c.set.posh;
        options.posv = c.set.posv;
        options.align = c.set.align;
        options.width = c.set.width;
        // The valign rows rest on this height: from posv 10, "middle" gives 10 - 25 = -15 and
        // "top" gives 10 - 50 = -40. At 90 degrees the same move goes along x, 602 + 50 = 652.
        options.height = 50;
        options.noforce = c.set.noforce;
        options.valign = c.set.valign;
        const CStampPlacement placement(options, "GS1", "Im1");
        // The second line stops after its four turn numbers because placementLines cuts off the "
        // 0 0 cm\n" that follows them.
        const std::string expected = "1 0 0 1 " + std::to_string(c.x) + " " + std::to_string(c.y) + " cm\n" + c.turn;
        EXPECT_EQ(placementLines(placement.makeStampObject(c.set.box, c.rotate)), expected);
    }
}

// Compares the whole object byte for byte, so spacing and line ends count as well as the numbers.
// The text begins at " 0 obj", without the object number that has to precede it.
TEST(Placement, StampStreamObjectIsExact)
{
    StampOptions options;
    options.width = 100;
    options.height = 50;
    const CStampPlacement placement(options, "GS7", "Im7");
    // The content starts with Q, which restores the graphics state saved by an earlier q such as
    // the one in kOpeningStream. The stamp then draws inside its own q and Q, so its matrices and
    // graphics state do not leak out. The settings left at their defaults give the 20 10.
    const std::string content = "\nQ\nq\n/GS7 gs\n1 0 0 1 20 10 cm\n1.000000 0.000000 -0.000000 1.000000 0 0 cm\n"
                                "100 0 0 50 0 0 cm\n/Im7 Do\nQ\n";
    // /Length counts the content with its own last newline, but not the further newline written
    // before endstream.
    EXPECT_EQ(placement.makeStampObject(kLetter, 0),
              " 0 obj\n<<\n/Length " + std::to_string(content.size()) + " \n>>\nstream\n" + content
                  + "\nendstream\nendobj\n");
    // The 2 counts the q and the newline after it; endstream follows directly.
    EXPECT_EQ(kOpeningStream, " 0 obj\n<<\n/Length 2>>\nstream\nq\nendstream\nendobj\n");
}

TEST(Placement, DrawnSizeFollowsTheSidesGivenTheAspectRatioAndTheResolution)
{
    const PictureInfo logo{240, 96};  // no resolution given
    // Sets the resolution while keeping the 240 x 96 pixels, so that differences between rows come
    // from the resolution or the orientation.
    auto at = [](double dpiX, double dpiY, int32_t orientation = 1) {
        return PictureInfo{240, 96, dpiX, dpiY, orientation};
    };
    // A side of -1 takes the pixels, and a single 0 follows the other side: 100 * 96 / 240 = 40.
    // Two zeros use the resolution: 240 * 72 / 150 = 115.2. Beside a height of -2 the width comes
    // from its length, 2 * 240 / 96 = 5, and stays positive. Orientations 6 and 8 swap the sides
    // first, so a width of 100 gives 100 * 240 / 96 = 250. With no pixels the height is 0 rather
    // than the result of a division by zero.
    const struct {
        const char* name;
        int32_t width, height;
        PictureInfo picture;
        double drawnWidth, drawnHeight;
    } cases[] = {
        {"-1: a point per pixel", -1, -1, logo, 240, 96},
        {"as given", 50, 60, logo, 50, 60},
        {"width only", 100, 0, logo, 100, 40},
        {"height only", 0, 40, logo, 100, 40},
        {"0 beside -1: the pixels", 0, -1, logo, 240, 96},
        {"0 beside a negative height: its length", 0, -2, logo, 5, -2},
        {"both 0 without a resolution: 72 dpi", 0, 0, logo, 240, 96},
        {"both 0 at 72 dpi", 0, 0, at(72, 72), 240, 96},
        {"both 0 at 150 dpi", 0, 0, at(150, 150), 115.2, 46.08},
        {"both 0 at 300 dpi", 0, 0, at(300, 300), 57.6, 23.04},
        {"both 0, each side at its own resolution", 0, 0, at(300, 150), 57.6, 46.08},
        {"a damaged resolution counts as none", 0, 0, at(0.5, -3), 240, 96},
        {"orientation 6: the upright picture is 96 wide", -1, -1, at(0, 0, 6), 96, 240},
        {"orientation 8, both 0: the sides and their resolutions trade places", 0, 0, at(300, 150, 8), 46.08, 57.6},
        {"orientation 6, width only", 100, 0, at(0, 0, 6), 100, 250},
        {"orientation 3 keeps the sides", 100, 0, at(0, 0, 3), 100, 40},
        {"a picture of no pixels divides by nothing", 100, 0, PictureInfo{}, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnSize size = CStampPlacement::drawnSize(c.width, c.height, c.picture);
        // The sizes are floating-point quotients such as 46.08, so they are compared within a
        // small tolerance rather than exactly.
        EXPECT_NEAR(size.width, c.drawnWidth, 1e-9);
        EXPECT_NEAR(size.height, c.drawnHeight, 1e-9);
    }
}

TEST(Placement, PictureMatrixWritesFractionsAndTheOrientation)
{
    StampOptions options;
    // Zero for both sides makes the size come from the picture: at 300 dpi, 240 pixels give 57.6
    // points and 96 give 23.04.
    options.width = 0;
    options.height = 0;
    const auto matrix = [&](int32_t orientation) {
        const std::string object = CStampPlacement(options, "G", "I", {240, 96, 300, 300, orientation})
                                       .makeStampObject(kLetter, 0);
        // The picture's matrix is the one directly before the Do operator. Searching for both
        // together passes over the two placement matrices, which also end in " cm\n".
        const size_t end = object.find(" cm\n/I Do");
        // Takes the text between the last newline before that point and the " cm", that is, the
        // six numbers alone.
        return object.substr(object.rfind('\n', end) + 1, end - object.rfind('\n', end) - 1);
    };
    EXPECT_EQ(matrix(1), "57.6 0 0 23.04 0 0");
    // Mirroring runs the unit square's x from 0 to 1 into 57.6 to 0. The shift of 57.6 brings the
    // picture back to the right of its corner.
    EXPECT_EQ(matrix(2), "-57.6 0 0 23.04 57.6 0");
    // The point (u, v) lands at (23.04 v, 57.6 - 57.6 u), so the stored long side runs down the
    // page and the drawn box is 23.04 wide and 57.6 high.
    EXPECT_EQ(matrix(6), "0 -57.6 23.04 0 0 57.6");
    EXPECT_EQ(matrix(9), "57.6 0 0 23.04 0 0") << "a value no file should hold draws as stored";
}

namespace {

// The stamp's rectangle as a viewer shows the page: x0 and y0 from the
// displayed page's top-left corner, then width and height.
struct ShownRect {
    long x0, y0, w, h;
    bool operator==(const ShownRect&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows the two rectangles
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownRect& r)
{
    return out << "(" << r.x0 << ", " << r.y0 << " / " << r.w << " x " << r.h << ")";
}

// Rebuilds the stamp's four corners from placeStamp's point and angle, maps them to the displayed
// page and takes their bounds. The mapping is worked out here from the box and the rotation, so
// the placement is checked against a separate calculation.
ShownRect shown(const StampOptions& options, const PageBox& box, int32_t rotate)
{
    const StampPosition p = CStampPlacement(options, "GS1", "Im1").placeStamp(box, rotate);
    // In C++ the remainder keeps the sign of the dividend, hence the added 360: -90 becomes 270,
    // and 450 becomes 90.
    const int r = ((rotate % 360) + 360) % 360;
    const double theta = p.stampAngle * std::numbers::pi / 180.0;
    // Rounding makes the sines and cosines of quarter turns exactly 0, 1 or -1. It also limits
    // this helper to quarter turns, as 45 degrees would round to 1 and 1.
    const double c = std::round(std::cos(theta)), s = std::round(std::sin(theta));
    // On a quarter turn the displayed height is the box's width. It is needed at the end to
    // measure y from the top.
    const double shownHeight = r % 180 == 0 ? box.ury - box.lly : box.urx - box.llx;
    double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
    for (const auto& [u, v] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
        // The picture's corner on the page, then where the viewer shows it.
        const double px = p.stampX + c * u * options.width - s * v * options.height;
        const double py = p.stampY + s * u * options.width + c * v * options.height;
        double x = px - box.llx, y = py - box.lly;
        // The viewer turns the page clockwise, so the height above the page's bottom becomes the
        // distance from the left. On Letter at 90, the point (602, 20) shows at x = 20, y = 612 -
        // 602 = 10, the same as an unturned stamp's corner.
        if (r == 90) x = py - box.lly, y = box.urx - px;
        if (r == 180) x = box.urx - px, y = box.ury - py;
        if (r == 270) x = box.ury - py, y = px - box.llx;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // Up to here y grows upwards from the displayed bottom. Subtracting the highest corner from
    // the page height gives the distance from the top.
    return {std::lround(minX), std::lround(shownHeight - maxY), std::lround(maxX - minX), std::lround(maxY - minY)};
}

// Reads "name value" pairs separated by blanks. Settings not named keep the StampOptions defaults,
// and a name not listed here is ignored without an error, so a misspelt one would test the
// defaults.
StampOptions pictureOptions(const char* settings)
{
    StampOptions o;
    o.width = 200;
    o.height = 100;
    std::istringstream in(settings);
    // The loop ends when a full pair can no longer be read, so a last name without a value is
    // dropped.
    for (std::string key, value; in >> key >> value;) {
        if (key == "posh") o.posh = std::stoi(value);
        if (key == "posv") o.posv = std::stoi(value);
        if (key == "align") o.align = value;
        if (key == "fliph") o.fliph = value == "1";
        if (key == "flipv") o.flipv = value == "1";
    }
    return o;
}

} // namespace

// Measured on a 700 x 700 page with a 200 x 100 picture: on a turned page
// the stamp shows where it shows on an unturned one.
TEST(Placement, TurnedPagesShowTheStampWhereAnUnturnedPageDoes)
{
    // Expected values for an unturned page. In the first row the left edge is 300 - 200 = 100 and
    // the top is 700 - 10 - 100 = 590, with posv at its default. In the third the left edge is 700
    // - 20 = 680, so the picture runs past the right edge and nothing pulls it back.
    const struct {
        const char* settings;
        ShownRect atZero;
    } cases[] = {
        {"posh 300 align right", {100, 590, 200, 100}},
        {"posh -1 posv -1 align center", {250, 250, 200, 100}},
        {"fliph 1 posh 20 posv 200", {680, 400, 200, 100}},
        {"flipv 1 posh 60 posv 150", {60, 50, 200, 100}},
    };
    for (const auto& c : cases) {
        // Rotation 0 checks the expected rectangle itself; -90 and 450 must act as 270 and 90.
        for (const int32_t rotate : {0, 90, 180, 270, -90, 450}) {
            SCOPED_TRACE(std::string(c.settings) + ", /Rotate " + std::to_string(rotate));
            EXPECT_EQ(shown(pictureOptions(c.settings), {0, 0, 700, 700}, rotate), c.atZero);
        }
    }
}

// Every box and option set: the displayed rectangle on a turned page is the
// one an unturned page of the displayed size gets, measured from the same
// edges. Without noforce, a turned page is placed as if unturned.
TEST(Placement, TurningThePageKeepsTheDistancesFromTheDisplayedEdges)
{
    // The square page cannot reveal width and height being mixed up, the Letter page can, and the
    // last box, 400 x 600 with its corner at (50, 70), shows whether the origin is taken into
    // account.
    const PageBox boxes[] = {{0, 0, 700, 700}, {0, 0, 612, 792}, {50, 70, 450, 670}};
    const char* const settings[] = {
        "posh 20 posv 10", "posh 35 posv 140", "fliph 1", "flipv 1", "fliph 1 flipv 1 posh 5 posv 7",
        "align center", "align right posh 300", "align left posh 44", "posh -1", "posv -1",
        "posh -1 posv -1 align center fliph 1 flipv 1",
    };
    for (const PageBox& box : boxes) {
        for (const char* set : settings) {
            const StampOptions options = pictureOptions(set);
            for (const int32_t rotate : {90, 180, 270, -90, 450}) {
                SCOPED_TRACE(std::string(set) + ", /Rotate " + std::to_string(rotate) + ", box "
                             + std::to_string(box.urx - box.llx) + " x " + std::to_string(box.ury - box.lly));
                // The second remainder handles negative turns: -90 % 180 is -90, plus 180 is 90.
                const bool quarter = ((rotate % 180) + 180) % 180 == 90;
                const float w = box.urx - box.llx, h = box.ury - box.lly;
                // The reference page has the displayed sides and starts at (0, 0): the last box at
                // 90 becomes 600 x 400. The corners can differ because shown measures from the
                // box's own edges.
                const PageBox displayed = quarter ? PageBox{0, 0, h, w} : PageBox{0, 0, w, h};
                EXPECT_EQ(shown(options, box, rotate), shown(options, displayed, 0));

                StampOptions unturned = options;
                // With noforce off the rotation must have no effect, so the same box is placed
                // once with it and once with 0.
                unturned.noforce = false;
                const StampPosition asIs = CStampPlacement(unturned, "G", "I").placeStamp(box, rotate);
                const StampPosition flat = CStampPlacement(unturned, "G", "I").placeStamp(box, 0);
                // Compares the raw position and the angle, not the displayed rectangle, since on a
                // turned page this stamp does show turned.
                EXPECT_EQ(std::tie(asIs.stampX, asIs.stampY, asIs.stampAngle), std::tie(flat.stampX, flat.stampY, flat.stampAngle));
            }
        }
    }
}
