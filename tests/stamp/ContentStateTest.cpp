// The stamp starts from the page's initial graphics state whatever the
// page's content leaves behind, however that content is stored; content the
// job cannot follow is fenced in by saves and restores of its own; and a
// content stream that pages share is decoded once a run.
#include "tests/stamp/StampTestSupport.h"
#include "tests/support/FilterEncoders.h"

using namespace tessaro;
using namespace tessaro::test;

namespace {

std::string repeated(std::string_view text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Whether the page shows the picture's red there, in PDF units from the
// lower-left corner of a 612 by 792 page rendered at 18 dpi.
bool redAt(const Image& page, int x, int y)
{
    const uint8_t* pixel = page.at(x / 4, (792 - y) / 4);
    return pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60;
}

// The saves of the opening stream and the restores that begin the stamp stream.
std::pair<int, int> savesAndRestores(const StampRun& run, int page)
{
    const std::string opening = run.out.object(run.opening(page));
    const std::string stamp = run.out.object(run.stampStream(page));
    int saves = 0;
    for (size_t at = opening.find("stream\n") + 7; opening.compare(at, 2, "q\n") == 0; at += 2) ++saves;
    int restores = 0;
    for (size_t at = stamp.find("stream\n") + 7; stamp.compare(at, 3, "\nQ\n") == 0; at += 2) ++restores;
    return {saves, restores};
}

} // namespace

// Each page's content scales the page by a quarter after restoring more than
// it saved, or before leaving 5,000 saves open; the stamp, 100 points square
// at (20, 10), must be drawn at its full size all the same. Both ways of
// scanning: several pages go to the scanner's thread (plain and deflated
// ones), the others are decoded on the run's own.
TEST(ContentState, EveryEncodingAndImbalanceLeavesTheStampItsOwnState)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed to see the stamp";
    const struct {
        const char* name;
        std::string filter;
        std::string (*encode)(std::string_view);
    } encodings[] = {
        {"plain", "", [](std::string_view b) { return std::string(b); }},
        {"Flate", "/Filter /FlateDecode", [](std::string_view b) { return deflate(b); }},
        {"ASCIIHex and Flate", "/Filter [/ASCIIHexDecode /FlateDecode]", [](std::string_view b) { return asciiHex(deflate(b)); }},
        {"LZW", "/Filter /LZWDecode", [](std::string_view b) { return lzw(b); }},
        {"ASCII85", "/Filter /ASCII85Decode", [](std::string_view b) { return ascii85(b); }},
        {"RunLength", "/Filter /RunLengthDecode", [](std::string_view b) { return runLength(b); }},
    };
    const struct {
        const char* name;
        std::string content;
    } imbalances[] = {
        {"restores beyond its saves, then scales", "Q Q 0.25 0 0 0.25 0 0 cm"},
        {"scales, then leaves 5,000 saves open", "0.25 0 0 0.25 0 0 cm\n" + repeated("q ", 5000)},
    };
    for (const auto& imbalance : imbalances) {
        std::vector<std::string> pages;
        const int count = static_cast<int>(std::size(encodings));
        for (int i = 0; i < count; ++i) {
            pages.push_back("<< /Type /Page /Parent 2 0 R /Resources << >> /Contents " + std::to_string(20 + i) + " 0 R >>");
        }
        const PdfBuilder pdf = pagesFixture(pages, "", [&](PdfBuilder& p) {
            for (int i = 0; i < count; ++i) p.stream(20 + i, encodings[i].filter, encodings[i].encode(imbalance.content));
        });
        for (const bool onWorker : {true, false}) {
            const auto run = runStamp(pdf, [&](CStampJob& j) {
                j.tuning.scanOnWorker = onWorker;
                j.options.width = 100;
                j.options.height = 100;
            });
            ASSERT_EQ(run->error, "");
            for (int i = 0; i < count; ++i) {
                SCOPED_TRACE(std::string(imbalance.name) + ", " + encodings[i].name
                             + (onWorker ? ", scanner's thread" : ", run's thread"));
                const Image page = renderPage(run->outputPath, i + 1, 18);
                ASSERT_GT(page.width, 0);
                EXPECT_TRUE(redAt(page, 110, 100)) << "the stamp's far corner";
                EXPECT_TRUE(redAt(page, 30, 20)) << "the stamp's near corner";
                EXPECT_FALSE(redAt(page, 140, 130)) << "beyond the stamp";
            }
        }
    }
}

// Content the job cannot follow to its end: its part of the balance is
// unknown, so the opening stream saves 24 more times than the known content
// needs and the stamp restores 12 more than the known content leaves open,
// never more than are open (a reader stops at a restore with nothing
// saved): the stamp starts from a save of ours if the unknown part restores
// or leaves open up to 12 more. Written streams checked for both threads.
TEST(ContentState, ContentThatCannotBeFollowedIsFencedIn)
{
    std::string damaged = deflate("q q q");
    damaged.back() ^= 0x5A;  // a wrong checksum: every byte inflates, then the data is reported damaged
    const struct {
        const char* name;
        const char* contents;
        int saves;
        int restores;
    } pages[] = {
        {"a filter the reader cannot decode", "21 0 R", 25, 13},
        {"a filter the reader does not know", "22 0 R", 25, 13},
        {"damaged data, its prefix counted", "23 0 R", 25, 16},
        {"damaged Flate under ASCIIHex", "24 0 R", 25, 16},
        {"unknown between known", "[20 0 R 21 0 R 20 0 R]", 26, 14},
        {"no /Length: the data ends at its endstream", "25 0 R", 4, 1},
        {"known, for comparison", "20 0 R", 2, 2},
    };
    const int count = static_cast<int>(std::size(pages));
    std::vector<std::string> dicts;
    for (const auto& page : pages) {
        dicts.push_back(std::string("<< /Type /Page /Parent 2 0 R /Resources << >> /Contents ") + page.contents + " >>");
    }
    const PdfBuilder pdf = pagesFixture(dicts, "", [&](PdfBuilder& p) {
        p.stream(20, "", "Q 1 0 0 1 5 5 cm q");  // one restore beyond its saves, then one save left open
        p.stream(21, "/Filter /DCTDecode", "Q Q Q");
        p.stream(22, "/Filter /NoSuchDecode", "Q Q Q");
        p.stream(23, "/Filter /FlateDecode", damaged);
        p.stream(24, "/Filter [/AHx /Fl]", asciiHex(damaged));
        p.object(25, "<< >>\nstream\nQ Q Q\nendstream");
    });
    for (const bool onWorker : {true, false}) {
        SCOPED_TRACE(onWorker ? "on the scanner's thread" : "on the job's thread");
        // The input's own streams are damaged on purpose: qpdf would say so of the output too.
        const auto run = runStamp(pdf, [&](CStampJob& j) { j.tuning.scanOnWorker = onWorker; }, redJpeg(), Validate::no);
        ASSERT_EQ(run->error, "");
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(pages[i].name);
            const auto [saves, restores] = savesAndRestores(*run, i);
            EXPECT_EQ(saves, pages[i].saves);
            EXPECT_EQ(restores, pages[i].restores);
        }
    }
}

// Twelve pages share one content stream and four another: each is decoded
// and scanned once in the run, on either thread, and every page gets the
// balance of its own content.
TEST(ContentState, SharedContentIsScannedOncePerRun)
{
    std::vector<std::string> dicts;
    for (int i = 0; i < 16; ++i) {
        dicts.push_back(std::string("<< /Type /Page /Parent 2 0 R /Resources << >> /Contents ")
                        + (i % 4 == 3 ? "[20 0 R 21 0 R]" : "20 0 R") + " >>");
    }
    const PdfBuilder pdf = pagesFixture(dicts, "", [](PdfBuilder& p) {
        p.stream(20, "/Filter /FlateDecode", deflate("q q 2 0 0 2 0 0 cm"));
        p.stream(21, "/Filter /LZWDecode", lzw("Q Q Q"));
    });
    for (const bool onWorker : {true, false}) {
        SCOPED_TRACE(onWorker ? "on the scanner's thread" : "on the job's thread");
        TempDir dir;
        CStampJob job;
        job.inputPath = dir.write("in.pdf", pdf.bytes());
        job.imagePath = dir.write("logo.jpg", redJpeg());
        job.outputPath = dir.file("out.pdf");
        job.tuning.scanOnWorker = onWorker;
        ASSERT_NO_THROW(job.run());
        EXPECT_EQ(job.result().stampedPages, 16);
        EXPECT_EQ(job.tuning.contentScans, 2);
        StampRun run;
        run.out = OutputPdf::parse(readFile(job.outputPath));
        run.imageNum = job.result().imageNum;
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i + 1);
            // "q q": two left open; with "Q Q Q" after: one restore beyond the saves.
            EXPECT_EQ(savesAndRestores(run, i), i % 4 == 3 ? std::make_pair(2, 1) : std::make_pair(1, 3));
        }
    }
}

// The frame codes 0xC0 to 0xCF in place of a baseline picture's: the
// sequential and progressive Huffman kinds are embedded; lossless,
// hierarchical and arithmetic-coded ones are refused, and so are codes that
// are tables rather than frames (the picture then has no frame header). A
// picture that ends after its frame header has no scan to draw.
TEST(ContentState, PictureProcessesReadersDoNotDrawAreRefused)
{
    const std::string base = makeJpeg(4, 4, 3, {1, 2, 3});
    const size_t frame = base.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    const std::string noFrame = "Image file has no usable JPEG frame header";
    const std::string lossless = "Image file is lossless-coded; only baseline and progressive JPEG pictures can be drawn";
    const std::string hierarchical = "Image file is hierarchical; only baseline and progressive JPEG pictures can be drawn";
    const std::string arithmetic = "Image file is arithmetic-coded; only Huffman-coded JPEG pictures can be drawn";
    const std::string noScan = "Image file has no scan after its frame header; there is no picture to draw";
    const struct {
        unsigned char marker;
        std::string refusal;  // empty: embedded
    } cases[] = {
        {0xC0, ""}, {0xC1, ""}, {0xC2, ""}, {0xC3, lossless}, {0xC4, noFrame}, {0xC5, hierarchical},
        {0xC6, hierarchical}, {0xC7, lossless}, {0xC8, noFrame}, {0xC9, arithmetic}, {0xCA, arithmetic},
        {0xCB, arithmetic}, {0xCC, noFrame}, {0xCD, arithmetic}, {0xCE, arithmetic}, {0xCF, arithmetic},
    };
    const PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /Resources << >> >>"});
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.marker));
        std::string jpeg = base;
        jpeg[frame + 1] = static_cast<char>(c.marker);
        // A frame code changed over a baseline scan: qpdf would try to decode it.
        const auto run = runStamp(pdf, {}, jpeg, Validate::no);
        EXPECT_EQ(run->error, c.refusal.empty() ? "" : "\n" + c.refusal + ": '" + run->imagePath + "'\n");
        EXPECT_EQ(run->outputExists, c.refusal.empty());
    }
    const size_t frameEnd = frame + 2 + (static_cast<unsigned char>(base[frame + 2]) << 8 | static_cast<unsigned char>(base[frame + 3]));
    for (const std::string& headerOnly : {base.substr(0, frameEnd), base.substr(0, frameEnd) + "\xFF\xD9"}) {
        const auto run = runStamp(pdf, {}, headerOnly);
        EXPECT_EQ(run->error, "\n" + noScan + ": '" + run->imagePath + "'\n");
        EXPECT_FALSE(run->outputExists);
    }
}

// Content fenced in as it is drawn: damaged data whose readable part
// restores beyond its saves or leaves saves open after scaling, and filters
// the job cannot decode. The stamp shows at its full size on each.
TEST(ContentState, FencedInContentLeavesTheStampItsOwnState)
{
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed to see the stamp";
    auto damaged = [](std::string_view content) {
        std::string data = deflate(content);
        data.back() ^= 0x5A;  // a wrong checksum: every byte inflates, then the data is reported damaged
        return data;
    };
    const struct {
        const char* name;
        std::string filter;
        std::string data;
    } cases[] = {
        {"damaged, restoring beyond its saves", "/Filter /FlateDecode", damaged("Q Q 0.25 0 0 0.25 0 0 cm")},
        {"damaged, leaving saves open", "/Filter /FlateDecode", damaged("0.25 0 0 0.25 0 0 cm q q q")},
        {"a filter the job does not know", "/Filter /NoSuchDecode", "Q 0.25 0 0 0.25 0 0 cm"},
    };
    std::vector<std::string> pages;
    const int count = static_cast<int>(std::size(cases));
    for (int i = 0; i < count; ++i) {
        pages.push_back("<< /Type /Page /Parent 2 0 R /Resources << >> /Contents " + std::to_string(20 + i) + " 0 R >>");
    }
    const PdfBuilder pdf = pagesFixture(pages, "", [&](PdfBuilder& p) {
        for (int i = 0; i < count; ++i) p.stream(20 + i, cases[i].filter, cases[i].data);
    });
    const auto run = runStamp(pdf, [](CStampJob& j) {
        j.options.width = 100;
        j.options.height = 100;
    }, redJpeg(), Validate::no);
    ASSERT_EQ(run->error, "");
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        const Image page = renderPage(run->outputPath, i + 1, 18);
        ASSERT_GT(page.width, 0);
        EXPECT_TRUE(redAt(page, 110, 100)) << "the stamp's far corner";
        EXPECT_FALSE(redAt(page, 140, 130)) << "beyond the stamp";
    }
}

// Content that stops inside a token, as readers read on into the stamp
// (they join a page's streams): a string or a hex string is ended by the
// stamp's first line, a comment to any reader that reads the stamp on its
// own, and the stamp shows in poppler and mupdf alike; an inline image, a
// string left open by a stream before the last, or damaged data, cannot be
// ended so, and the job warns that the picture may not show.
TEST(ContentState, ContentEndingInsideATokenShowsTheStampOrIsWarnedOf)
{
    if (!haveTool("pdftoppm") || !haveTool("mutool")) GTEST_SKIP() << "pdftoppm and mutool are needed to see the stamp";
    const std::string fill = "0 0 1 rg 0 0 612 792 re f ";
    std::string broken = deflate(fill + repeated("0 0 m 300 300 l S ", 300));
    for (size_t i = broken.size() - 12; i < broken.size() - 6; ++i) broken[i] = static_cast<char>(~broken[i]);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> streams;  // filter and data of each
        std::string lead;  // the stamp stream's first line; empty: the job warns
    } cases[] = {
        {"a string", {{"", fill + "(Hello"}}, "%)"},
        {"a string in a string, an escape last", {{"", fill + "(He(llo\\"}}, "%))"},
        {"a hex string", {{"", fill + "<48656c"}}, "%>"},
        {"a string left open by the first of two streams", {{"", fill + "(Hel"}, {"", "lo) Tj"}}, ""},
        {"an inline image's data", {{"", fill + "q 9 0 0 9 9 9 cm BI /W 10 /H 10 /BPC 8 /CS /G ID \x01\x02"}}, ""},
        {"an inline image's dictionary", {{"", fill + "BI /W 10 /H 10"}}, ""},
        {"damaged Flate data", {{"/Filter /FlateDecode", broken}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string contents;
        for (size_t i = 0; i < c.streams.size(); ++i) contents += std::to_string(4 + i) + " 0 R ";
        const PdfBuilder pdf = pagesFixture({"<< /Type /Page /Parent 2 0 R /Resources << >> /Contents [" + contents + "] >>"},
                                            "", [&](PdfBuilder& p) {
                                                for (size_t i = 0; i < c.streams.size(); ++i) {
                                                    p.stream(static_cast<int>(4 + i), c.streams[i].first, c.streams[i].second);
                                                }
                                            });
        const auto run = runStamp(pdf, [](CStampJob& j) {
            j.options.width = 100;
            j.options.height = 100;
        }, redJpeg(), Validate::no);
        ASSERT_EQ(run->error, "");
        const std::string stamp = run->out.object(run->stampStream());
        if (!c.lead.empty()) {
            EXPECT_NE(stamp.find("stream\n" + c.lead + "\nQ\n"), std::string::npos) << stamp;
            EXPECT_EQ(run->warnings.size(), 0u);
            for (const auto& [renderer, page] : {std::pair{"poppler", renderPage(run->outputPath, 1, 18)},
                                                 std::pair{"mupdf", renderPageWithMutool(run->outputPath, 1, 18)}}) {
                SCOPED_TRACE(renderer);
                ASSERT_GT(page.width, 0);
                EXPECT_TRUE(redAt(page, 70, 60)) << "the stamp's middle";
            }
            continue;
        }
        EXPECT_NE(stamp.find("stream\n\nQ\n"), std::string::npos) << stamp;
        ASSERT_EQ(run->warnings.size(), 1u);
        EXPECT_EQ(run->warnings[0], "the picture may not show on page 1: readers may read the page's damaged or unfinished "
                                    "content (an inline image, a string) on into the stamp");
    }
}
