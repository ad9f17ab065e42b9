// PNG pictures of every kind drawn over a page, damaged ones refused, and
// turned pictures drawn upright, and a list's jobs sharing one decoding.

#include "picture/JpegReader.h"
#include "picture/PictureCache.h"
#include "picture/PngReader.h"
#include "reader/InputFile.h"
#include "tests/stamp/StampTestSupport.h"
#include "tests/support/PictureFixture.h"
#include "tests/support/PngFixture.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb kPage = {0, 0, 0};  // the page's own black shows under transparent pixels

PngSpec interlaced(PngSpec s)
{
    s.interlaced = true;
    return s;
}

// The stream data of object n of the output, by its /Length.
std::string streamData(const StampRun& run, int n)
{
    const std::string object = run.out.object(n);
    const size_t length = object.find("/Length ");
    const size_t start = object.find(">>stream\n");
    if (length == std::string::npos || start == std::string::npos) return {};
    return object.substr(start + 9, std::stoul(object.substr(length + 8)));
}

std::string idatData(const std::string& png)
{
    std::string data;
    for (const PngChunk& chunk : pngChunks(png)) {
        if (chunk.type == "IDAT") data += png.substr(chunk.offset + 8, chunk.length);
    }
    return data;
}

// A 200 x 200 pt page painted black, the picture drawn 80 pt square at (20, 10).
const std::string& blackPage()
{
    static const std::string pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>"},
                                                "", [](PdfBuilder& p) { p.stream(4, "", "0 0 0 rg 0 0 200 200 re f"); })
                                       .bytes();
    return pdf;
}

void drawLarge(CStampJob& job)
{
    job.options.width = 80;
    job.options.height = 80;
}

// The rendered page shows these colours at the centres of the picture's
// quadrants (top left, top right, bottom left, bottom right), and beside the
// picture the page as it was.
void expectQuadrants(const StampRun& run, const std::array<Rgb, 4>& expected)
{
    const Image page = renderPage(run.outputPath, 1);
    ASSERT_EQ(page.width, 200);
    // Quadrant centres: x 40 and 80; the picture's top row is drawn from
    // y 90 down to 50, its bottom row from 50 to 10 (raster rows 130, 170).
    const std::array<std::array<int, 2>, 4> points = {{{40, 130}, {80, 130}, {40, 170}, {80, 170}}};
    for (size_t q = 0; q < 4; ++q) {
        const uint8_t* pixel = page.at(points[q][0], points[q][1]);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(pixel[k], expected[q][k], 3) << "quadrant " << q << " channel " << k;
        }
    }
    EXPECT_EQ(page.at(150, 30)[0], 0);
}

} // namespace

// Every colour type and depth, with and without transparency, interlaced
// or not, drawn by pdftoppm: the quadrants show the picture's colours where
// it is opaque and the black page where it is transparent. Pictures readers
// can take as they are keep their compressed bytes.
TEST(Picture, EveryPngKindDrawsItsPixelsAndShowsThePageUnderTransparency)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed to see the picture";
    const Rgb white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    auto grey = [](int v) { return Rgb{v, v, v}; };
    struct Case {
        const char* name;
        PngSpec png;
        std::array<Rgb, 4> expected;  // top left, top right, bottom left, bottom right
        bool passThrough;
        bool mask;
    };
    PngSpec greyKey = quadrantPng(0, 8, 2, {{{255}, {100}, {50}, {200}}});
    greyKey.transparent = std::array<uint16_t, 3>{100, 0, 0};
    PngSpec grey2Key = quadrantPng(0, 2, 2, {{{3}, {1}, {2}, {3}}});
    grey2Key.transparent = std::array<uint16_t, 3>{1, 0, 0};
    PngSpec rgbKey = quadrantPng(2, 8, 2, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}});
    rgbKey.transparent = std::array<uint16_t, 3>{0, 255, 0};
    PngSpec rgb16Key = quadrantPng(2, 16, 2, {{{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 0}}});
    rgb16Key.transparent = std::array<uint16_t, 3>{0, 65535, 0};
    const std::vector<std::array<uint8_t, 3>> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    PngSpec palette8 = quadrantPng(3, 8, 2, {{{0}, {1}, {2}, {3}}});
    palette8.palette = colours;
    PngSpec palette1 = quadrantPng(3, 1, 2, {{{0}, {1}, {1}, {0}}});
    palette1.palette = {{255, 0, 0}, {0, 0, 255}};
    PngSpec palette4Alpha = quadrantPng(3, 4, 2, {{{0}, {1}, {2}, {3}}});
    palette4Alpha.palette = colours;
    palette4Alpha.paletteAlpha = {255, 0};  // entries past the list are opaque
    PngSpec palette2Interlaced = interlaced(quadrantPng(3, 2, 10, {{{0}, {1}, {2}, {3}}}));
    palette2Interlaced.palette = colours;
    palette2Interlaced.paletteAlpha = {255, 0, 255, 255};
    PngSpec rgbIcc = quadrantPng(2, 8, 2, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}});
    rgbIcc.iccProfile = minimalIccProfile("RGB ");
    PngSpec greyAlphaIcc = quadrantPng(4, 8, 2, {{{255, 255}, {255, 0}, {50, 255}, {200, 255}}});
    greyAlphaIcc.iccProfile = minimalIccProfile("GRAY");

    const Case cases[] = {
        {"grey 1-bit", quadrantPng(0, 1, 2, {{{1}, {0}, {0}, {1}}}), {white, grey(0), grey(0), white}, false, false},
        {"grey 2-bit", quadrantPng(0, 2, 2, {{{3}, {1}, {2}, {0}}}), {white, grey(85), grey(170), grey(0)}, false, false},
        {"grey 4-bit", quadrantPng(0, 4, 2, {{{15}, {5}, {10}, {0}}}), {white, grey(85), grey(170), grey(0)}, false, false},
        {"grey 8-bit as it is", quadrantPng(0, 8, 2, {{{255}, {100}, {50}, {200}}}), {white, grey(100), grey(50), grey(200)}, true, false},
        {"grey 16-bit", quadrantPng(0, 16, 2, {{{65535}, {25700}, {12850}, {51400}}}), {white, grey(100), grey(50), grey(200)}, false, false},
        {"grey 8-bit with a transparent grey", greyKey, {white, kPage, grey(50), grey(200)}, false, true},
        {"grey 2-bit with a transparent grey", grey2Key, {white, kPage, grey(170), white}, false, true},
        {"grey and alpha 8-bit", quadrantPng(4, 8, 2, {{{255, 255}, {255, 0}, {50, 255}, {200, 128}}}),
         {white, kPage, grey(50), grey(100)}, false, true},
        {"grey and alpha 16-bit", quadrantPng(4, 16, 2, {{{65535, 65535}, {65535, 0}, {12850, 65535}, {51400, 65535}}}),
         {white, kPage, grey(50), grey(200)}, false, true},
        {"RGB 8-bit as it is", quadrantPng(2, 8, 2, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}}),
         {red, green, blue, yellow}, true, false},
        {"RGB 16-bit", quadrantPng(2, 16, 2, {{{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 0}}}),
         {red, green, blue, yellow}, false, false},
        {"RGB 8-bit with a transparent colour", rgbKey, {red, kPage, blue, yellow}, false, true},
        {"RGB 16-bit with a transparent colour", rgb16Key, {red, kPage, blue, yellow}, false, true},
        {"RGBA 8-bit", quadrantPng(6, 8, 2, {{{255, 0, 0, 255}, {255, 255, 255, 0}, {0, 0, 255, 255}, {255, 255, 0, 255}}}),
         {red, kPage, blue, yellow}, false, true},
        {"RGBA 16-bit", quadrantPng(6, 16, 2, {{{65535, 0, 0, 65535}, {65535, 65535, 65535, 0}, {0, 0, 65535, 65535},
                                         {65535, 65535, 0, 65535}}}),
         {red, kPage, blue, yellow}, false, true},
        {"RGBA fully opaque needs no mask", quadrantPng(6, 8, 2, {{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                                             {255, 255, 0, 255}}}),
         {red, green, blue, yellow}, false, false},
        {"RGBA interlaced", interlaced(quadrantPng(6, 8, 10, {{{255, 0, 0, 255}, {255, 255, 255, 0}, {0, 0, 255, 255},
                                                         {255, 255, 0, 255}}})),
         {red, kPage, blue, yellow}, false, true},
        {"RGB interlaced", interlaced(quadrantPng(2, 8, 10, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}})),
         {red, green, blue, yellow}, false, false},
        {"grey 1-bit interlaced", interlaced(quadrantPng(0, 1, 10, {{{1}, {0}, {0}, {1}}})), {white, grey(0), grey(0), white},
         false, false},
        {"palette 8-bit as it is", palette8, {red, green, blue, yellow}, true, false},
        {"palette 1-bit", palette1, {red, blue, blue, red}, false, false},
        {"palette 4-bit with transparent entries", palette4Alpha, {red, kPage, blue, yellow}, false, true},
        {"palette 2-bit interlaced with transparency", palette2Interlaced, {red, kPage, blue, yellow}, false, true},
        {"RGB with a colour profile, as it is", rgbIcc, {red, green, blue, yellow}, true, false},
        {"grey and alpha with a colour profile", greyAlphaIcc, {white, kPage, grey(50), grey(200)}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = makePng(c.png);
        const auto run = runStamp(blackPage(), drawLarge, png);
        ASSERT_EQ(run->error, "");
        const std::string image = run->out.object(run->imageNum);
        EXPECT_EQ(image.find("/SMask ") != std::string::npos, c.mask) << image.substr(0, 300);
        EXPECT_EQ(image.find("/ICCBased ") != std::string::npos, !c.png.iccProfile.empty());
        EXPECT_EQ(image.find("/Indexed") != std::string::npos, c.png.colorType == 3);
        if (c.passThrough) {
            EXPECT_NE(image.find("/DecodeParms<</Predictor 15/Colors " + std::to_string(c.png.colorType == 2 ? 3 : 1)
                                 + "/BitsPerComponent 8/Columns 2>>"),
                      std::string::npos);
            EXPECT_EQ(streamData(*run, run->imageNum), idatData(png));
        } else {
            EXPECT_EQ(image.find("/DecodeParms"), std::string::npos);
        }
        expectQuadrants(*run, c.expected);
    }
}

// Through the whole job, a picture whose file says how viewers turn it is
// drawn as they show it: each stored quadrant lands where the turn puts it.
TEST(Picture, TurnedPicturesAreDrawnAsViewersShowThem)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed to see the picture";
    const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};
    // Stored: red top left, green top right, blue bottom left, yellow bottom right.
    const std::vector<std::vector<uint8_t>> stored = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    const std::string jpeg =
        makeBlockJpeg(16, 16, 3, [&](int bx, int by) { return stored[static_cast<size_t>(by * 2 + bx)]; });
    const size_t tables = jpeg.find("\xFF\xDB");  // after the JFIF segment
    auto turnedJpeg = [&](int orientation) {
        return jpeg.substr(0, tables) + exifSegment(exifTiff(orientation % 2 == 0, orientation, 2, 72, 72))
            + jpeg.substr(tables);
    };
    PngSpec png = quadrantPng(2, 8, 2, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}});
    png.exif = exifTiff(false, 8, 2, 72, 72);
    const struct {
        const char* name;
        std::string picture;
        std::array<Rgb, 4> shown;  // top left, top right, bottom left, bottom right
    } cases[] = {
        {"JPEG as stored", turnedJpeg(1), {red, green, blue, yellow}},
        {"JPEG turned a quarter clockwise (6)", turnedJpeg(6), {blue, red, yellow, green}},
        {"JPEG turned half (3)", turnedJpeg(3), {yellow, blue, green, red}},
        {"PNG turned a quarter counter-clockwise (8)", makePng(png), {green, yellow, red, blue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runStamp(blackPage(), drawLarge, c.picture);
        ASSERT_EQ(run->error, "");
        expectQuadrants(*run, c.shown);
    }
}

// A damaged PNG is refused before anything is written: a chunk whose CRC
// does not match (critical or not), data cut short, a size no stamp needs.
TEST(Picture, DamagedPngIsRefusedAndNothingWritten)
{
    const std::string good = makePng(quadrantPng(2, 8, 2, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}}));
    PngSpec withResolution = quadrantPng(2, 8, 2, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}});
    withResolution.pixelsPerMetre = std::array<uint32_t, 2>{2835, 2835};
    const std::string resolved = makePng(withResolution);
    auto chunk = [](const std::string& png, const std::string& type) {
        for (const PngChunk& c : pngChunks(png)) {
            if (c.type == type) return c;
        }
        ADD_FAILURE() << "no " << type;
        return PngChunk{};
    };
    // The chunk's CRC no longer matches its bytes.
    auto flipped = [&](std::string png, const std::string& type) {
        const PngChunk c = chunk(png, type);
        png[c.offset + 8 + c.length] ^= 0x01;
        return png;
    };
    // The compressed data ends early, though its chunk is whole.
    std::string shortData = good;
    {
        const PngChunk idat = chunk(good, "IDAT");
        const uint32_t kept = idat.length / 2;
        std::string data = good.substr(idat.offset + 8, kept);
        std::string head = good.substr(0, idat.offset);
        const std::string length{static_cast<char>(kept >> 24), static_cast<char>(kept >> 16), static_cast<char>(kept >> 8),
                                 static_cast<char>(kept)};
        shortData = head + length + "IDAT" + data + "CRC!" + good.substr(idat.offset + 12 + idat.length);
        fixCrc(shortData, PngChunk{idat.offset, kept, "IDAT"});
    }
    std::string huge = good;
    {
        const PngChunk ihdr = chunk(good, "IHDR");
        for (size_t at : {ihdr.offset + 8, ihdr.offset + 12}) huge.replace(at, 4, std::string("\x00\x01\x86\xA0", 4));
        fixCrc(huge, ihdr);
    }
    const std::pair<const char*, std::string> cases[] = {
        {"damaged PNG picture (IDAT: CRC error)", flipped(good, "IDAT")},
        {"damaged PNG picture (IHDR: CRC error)", flipped(good, "IHDR")},
        {"damaged PNG picture (pHYs: CRC error)", flipped(resolved, "pHYs")},
        {"damaged PNG picture (the file ends early)", good.substr(0, chunk(good, "IDAT").offset + 12)},
        {"damaged PNG picture (Not enough image data)", shortData},
        {"damaged PNG picture (the file ends early)", good.substr(0, 8)},
        {"PNG picture of 100000 x 100000 pixels; at most 67108864 pixels can be drawn", huge},
    };
    for (const auto& [message, png] : cases) {
        SCOPED_TRACE(message);
        const auto run = runStamp(blackPage(), {}, png);
        EXPECT_EQ(run->error, std::string("\nImage file is a ") + message + ": '" + run->imagePath + "'\n");
        EXPECT_FALSE(run->outputExists);
    }
}

// The jobs of a list share one decoding of their picture, on whichever
// threads they run: the same bytes are decoded once, other bytes anew, and a
// picture that fails fails each job alike without being decoded again.
TEST(Picture, ListJobsShareOneDecoding)
{
    PngSpec translucent = quadrantPng(6, 16, 2, {{{65535, 0, 0, 65535}, {0, 65535, 0, 0}, {0, 0, 65535, 32768}, {0, 0, 0, 65535}}});
    const std::string png = makePng(translucent);
    CPictureCache cache;
    const auto shared = [&cache](CStampJob& job) {
        job.pictures = &cache;
        job.progressSink = [](std::string_view) {};
    };
    constexpr size_t kJobs = 4;
    std::array<std::string, kJobs> images;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kJobs; ++i) {
        threads.emplace_back([&, i] {
            // Checked by qpdf below, on this thread.
            const auto run = runStamp(blackPage(), shared, png, Validate::no);
            EXPECT_EQ(run->error, "");
            images[i] = streamData(*run, run->imageNum);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(cache.decodes(), 1);
    EXPECT_FALSE(images[0].empty());
    for (const std::string& image : images) EXPECT_EQ(image, images[0]);

    const auto checked = runStamp(blackPage(), shared, png);
    EXPECT_EQ(checked->error, "");
    EXPECT_EQ(streamData(*checked, checked->imageNum), images[0]);
    EXPECT_EQ(cache.decodes(), 1);

    translucent.samples[0] = 0;
    EXPECT_EQ(runStamp(blackPage(), shared, makePng(translucent))->error, "");
    EXPECT_EQ(cache.decodes(), 2);

    CPictureCache failing;
    for (int i = 0; i < 2; ++i) {
        const auto run = runStamp(blackPage(), [&failing](CStampJob& job) { job.pictures = &failing; }, png.substr(0, 60));
        EXPECT_EQ(run->error, "\nImage file is a damaged PNG picture (the file ends early): '" + run->imagePath + "'\n");
    }
    EXPECT_EQ(failing.decodes(), 1);
}
