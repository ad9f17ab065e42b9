// The first page of every PDF of the shared corpus of real files as a stamp:
// drawn as a form at its own size into a hand-made output, which qpdf must
// find sound and poppler or mupdf must render as the page itself. Files the reader
// refuses, and encrypted ones, must be refused by name or work.
#include "reader/InputFile.h"
#include "reader/PdfException.h"
#include "stamp/PageStamp.h"
#include "tests/stamp/ImportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kShards = 4;        // ctest runs the shards side by side
constexpr int kRenderSize = 300;  // pixels along a rendered page's longer side
// Pixels whose colour differs by more than kColourStep in some channel may
// be this share of a page: anti-aliased edges of glyphs and shapes.
constexpr double kDifferingShare = 0.02;
constexpr int kColourStep = 64;

// The renders are the slowest check and give the same in both builds: the
// sanitizer build copies the pages only, to catch faults on real files.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCompareRenders = false;
#else
constexpr bool kCompareRenders = true;
#endif

std::vector<std::map<std::string, std::string>> readCatalog(const std::string& path)
{
    std::vector<std::map<std::string, std::string>> rows;
    std::ifstream in(path);
    std::vector<std::string> header;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        if (header.empty()) {
            header = cells;
            continue;
        }
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size(); ++i) row[header[i]] = i < cells.size() ? cells[i] : "";
        rows.push_back(row);
    }
    return rows;
}

// The share of pixels that differ beyond anti-aliasing; 1 when the sizes differ.
double differingShare(const Image& a, const Image& b)
{
    if (a.width == 0 || a.width != b.width || a.height != b.height) return 1.0;
    size_t differ = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > kColourStep) {
                ++differ;
                break;
            }
        }
    }
    return static_cast<double>(differ) / static_cast<double>(a.rgb.size() / 3);
}

// Page 1 of input as a form on a page of its size; the box it was drawn at.
StampPageBox drawFirstPage(const std::string& input, const std::string& output)
{
    CPageStampFile stamp(CInputFile::open(input), input, "");
    const StampPageBox box = stamp.box(1);
    HandOutput out(output);
    const int32_t form = stamp.writeForm(1, out.writer());
    out.finishWithPage(box.width(), box.height(), "<</XObject <</Fm0 " + std::to_string(form) + " 0 R>>>>", "/Fm0 Do");
    return box;
}

// How much of the output's render differs from the page's own, by
// poppler, or by mupdf where poppler's differ: poppler draws a form with a
// transparency group offscreen, whose anti-aliased edges come out
// otherwise (mupdf draws annotations, which poppler can leave out).
double rendersDiffer(const std::string& input, const std::string& output, const StampPageBox& box)
{
    const std::string size = " -scale-to " + std::to_string(kRenderSize);
    const double share =
        differingShare(renderPageWith(input, 1, "-cropbox -hide-annotations" + size), renderPageWith(output, 1, size));
    if (share <= kDifferingShare || !haveTool("mutool")) return share;
    const int dpi = static_cast<int>(72.0 * kRenderSize / std::max(box.width(), box.height()));
    return std::min(share, differingShare(renderPageWithMutool(input, 1, dpi), renderPageWithMutool(output, 1, dpi)));
}

class PageStampCorpus : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(PageStampCorpus, FirstPagesDrawAsThemselves)
{
    const std::filesystem::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus at ../shared/corpus (or $TESSARO_CORPUS): nothing to check";
    for (const char* tool : {"qpdf", "pdftoppm"}) {
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const auto catalog = readCatalog((corpus / "catalog.tsv").string());
    TempDir dir;
    const std::string out = dir.file("out.pdf");
    int files = 0, drawn = 0, refused = 0;
    std::vector<std::string> shortfalls;
    for (size_t index = static_cast<size_t>(GetParam()); index < catalog.size(); index += kShards) {
        const auto& row = catalog[index];
        const std::string name = row.at("file");
        const std::string input = (corpus / name).string();
        const bool clean = row.at("encrypted") != "yes" && row.at("qpdf_check") == "clean";
        if (!clean && row.at("qpdf_npages") == "0") continue;  // no page to take
        ++files;
        std::filesystem::remove(out);
        StampPageBox box;
        try {
            box = drawFirstPage(input, out);
        } catch (const CPdfException& e) {
            ++refused;
            // A refusal names the stamp file; a clean file is never refused.
            if (clean || e.message().find("'" + input + "'") == std::string::npos) {
                shortfalls.push_back(name + ": refused: " + e.message());
            }
            continue;
        }
        ++drawn;
        const CommandResult check = runCommand("qpdf --check " + quote(out));
        if (check.exitCode != 0 && (clean || check.exitCode != 3)) {
            shortfalls.push_back(name + ": qpdf --check exit " + std::to_string(check.exitCode) + ": " + check.output);
            continue;
        }
        // poppler draws a page at a point a unit whatever its /UserUnit says.
        if (!kCompareRenders || !clean || box.unit != 1.0) continue;
        const double share = rendersDiffer(input, out, box);
        if (share > kDifferingShare) {
            shortfalls.push_back(name + ": " + std::to_string(static_cast<int>(share * 100)) + "% of the render differs");
        }
    }
    for (const std::string& line : shortfalls) std::printf("FALLS SHORT %s\n", line.c_str());
    std::printf("page stamp corpus shard %d: %d files, %d drawn, %d refused, %zu shortfalls\n", GetParam(), files, drawn,
                refused, shortfalls.size());
    EXPECT_TRUE(shortfalls.empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, PageStampCorpus, ::testing::Range(0, kShards));
