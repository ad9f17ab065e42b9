// Where the stamp goes and how it turns: the two matrix lines that place it.

#include "stamp/StampPlacement.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace tessaro;

namespace {

constexpr PageBox kLetter{0, 0, 612, 792};
constexpr PageBox kA4{0, 0, 595, 842};

const char* const kTurn0 = "1.000000 0.000000 -0.000000 1.000000";
const char* const kTurn90 = "0.000000 1.000000 -1.000000 0.000000";
const char* const kTurnMinus90 = "0.000000 -1.000000 1.000000 0.000000";
const char* const kTurn180 = "-1.000000 0.000000 -0.000000 -1.000000";
const char* const kTurn270 = "-0.000000 -1.000000 1.000000 -0.000000";
const char* const kTurnMinus270 = "-0.000000 1.000000 -1.000000 -0.000000";
const char* const kTurn45 = "0.707107 0.707107 -0.707107 0.707107";

// Settings other than the flips: Letter page, posh 20, posv 10, picture 100 wide.
struct Settings {
    int32_t posh = 20;
    int32_t posv = 10;
    const char* align = "left";
    int32_t width = 100;
    PageBox box = kLetter;
    bool noforce = true;
};

struct Case {
    const char* name;
    int32_t rotate;
    const char* flips;  // "", "v", "h" or "vh"
    int32_t x;
    int32_t y;
    const char* turn;
    Settings set = {};
};

// The two matrix lines of the stamp stream that place the picture.
std::string placementLines(const std::string& object)
{
    const size_t from = object.find("1 0 0 1 ");
    const size_t to = object.find(" 0 0 cm\n", object.find(" cm\n", from) + 4);
    return object.substr(from, to - from);
}

} // namespace

TEST(Placement, AnchorAndTurnFollowRotationFlipsCentringAndAlignment)
{
    const Case cases[] = {
        {"plain", 0, "", 20, 10, kTurn0},
        {"flipv: down from the top", 0, "v", 20, 782, kTurn0},
        {"fliph: in from the right", 0, "h", 592, 10, kTurn0},
        {"both flips: top-right corner", 0, "vh", 592, 782, kTurn0},
        {"90", 90, "", 602, 20, kTurn90},
        {"90 flipv", 90, "v", 10, 20, kTurn90},
        {"90 fliph", 90, "h", 592, 782, kTurn90},
        {"90 both flips: opposite corner", 90, "vh", 10, 772, kTurn90},
        {"180", 180, "", 592, 782, kTurn180},
        {"180 flipv", 180, "v", 592, 10, kTurn180},
        {"180 fliph", 180, "h", 20, 782, kTurn180},
        {"180 both flips", 180, "vh", 20, 10, kTurn180},
        {"270", 270, "", 10, 772, kTurn270},
        {"270 flipv", 270, "v", 592, 782, kTurn270},
        {"270 fliph", 270, "h", 10, 20, kTurn270},
        {"270 both flips", 270, "vh", 602, 20, kTurn270},
        {"-90 is placed as 270", -90, "", 10, 772, kTurnMinus90},
        {"-270 is placed as 90", -270, "", 602, 20, kTurnMinus270},
        {"450 is 90", 450, "", 602, 20, kTurn90},
        {"-450 is -90", -450, "", 10, 772, kTurnMinus90},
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
        {"90 centred: posh goes up", 90, "", 602, 396, kTurn90, {.posh = -1}},
        {"90 centred: posv goes across", 90, "", 306, 20, kTurn90, {.posv = -1}},
        {"180 centred: posh goes up", 180, "", 613, 396, kTurn180, {.posh = -1}},
        {"center", 0, "", -30, 10, kTurn0, {.align = "center", .width = 101}},
        {"right", 0, "", -81, 10, kTurn0, {.align = "right", .width = 101}},
        {"other texts subtract the whole width", 0, "", -81, 10, kTurn0, {.align = "Left", .width = 101}},
        {"empty align", 0, "", -81, 10, kTurn0, {.align = "", .width = 101}},
        {"90 center moves down", 90, "", 602, -30, kTurn90, {.align = "center", .width = 101}},
        {"centred and centre-aligned", 0, "", 256, 10, kTurn0, {.posh = -1, .align = "center", .width = 100}},
        {"A4 right-aligned from the right edge", 0, "h", 475, 10, kTurn0, {.align = "right", .box = kA4}},
        {"A4 top", 0, "v", 20, 832, kTurn0, {.box = kA4}},
        {"corner truncated before the offset", 0, "", 10, 15, kTurn0, {.box = {-10.7f, 5.9f, 612, 792}}},
        {"from the right in floating point", 0, "h", 592, 10, kTurn0, {.box = {0, 0, 612.9f, 792}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StampOptions options;
        options.flipv = std::string_view(c.flips).find('v') != std::string_view::npos;
        options.fliph = std::string_view(c.flips).find('h') != std::string_view::npos;
        options.posh = c.set.posh;
        options.posv = c.set.posv;
        options.align = c.set.align;
        options.width = c.set.width;
        options.height = 50;
        options.noforce = c.set.noforce;
        const CStampPlacement placement(options, "GS1", "Im1");
        const std::string expected = "1 0 0 1 " + std::to_string(c.x) + " " + std::to_string(c.y) + " cm\n" + c.turn;
        EXPECT_EQ(placementLines(placement.makeStampObject(c.set.box, c.rotate)), expected);
    }
}

TEST(Placement, StampStreamObjectIsExact)
{
    StampOptions options;
    options.width = 100;
    options.height = 50;
    const CStampPlacement placement(options, "GS7", "Im7");
    const std::string content = "\nQ\nq\n/GS7 gs\n1 0 0 1 20 10 cm\n1.000000 0.000000 -0.000000 1.000000 0 0 cm\n"
                                "100 0 0 50 0 0 cm\n/Im7 Do\nQ\n";
    EXPECT_EQ(placement.makeStampObject(kLetter, 0),
              " 0 obj\n<<\n/Length " + std::to_string(content.size()) + " \n>>\nstream\n" + content
                  + "\nendstream\nendobj\n");
    EXPECT_STREQ(CStampPlacement::kOpeningStream, " 0 obj\n<<\n/Length 2>>\nstream\nq\nendstream\nendobj\n");
}
