// Stamps every PDF of the shared corpus of real files with three settings
// and checks each run against real readers: qpdf for structure and page
// count, pdftoppm for what the first page shows, and a byte comparison of
// every object that must come through unchanged. Files whose outcome is
// known to fall short, and why, are listed in expected-outcomes.tsv.
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"
#include "stamp/RawObjectSource.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kShards = 4;             // ctest runs the shards side by side
constexpr int kTimeLimitSeconds = 120; // a run that takes longer counts as a hang
constexpr int kRenderSize = 300;       // pixels along a rendered page's longer side
constexpr int kEdgePixels = 2;         // anti-aliasing at the stamp's edges

// The sanitizer build runs the same jobs, to catch faults in our code on real
// files; the outputs are the same in both builds, so the renders and the byte
// comparison, the slowest checks, run in the normal build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCompareOutputs = false;
#else
constexpr bool kCompareOutputs = true;
#endif

const std::vector<std::string> kSettings = {
    "",
    "--posh -1 --posv -1 --opacity 50 --align center",
    "--flipv --fliph --width 150 --height 75",
};

// Every message the reader and the engine give for a file they cannot stamp.
const char* const kSystemMessages[] = {
    "PDF file was damaged", "PDF file is encrypted", "Couldn't parse an xref", "Trailer dictionary is wrong type",
    "Size of xref Stream is wrong type", "W item of xref Stream is wrong", "Index item of xref Stream is wrong type",
    "Unexpected EOF while reading xref stream section", "Wrong type of xref entry", "Corrupted PDF file",
    "Missing 'endstream'", "Can't open file", "\nCan't stamp page object", "\nInput file read error",
    // The command's own word for a file with no header at all.
    "not a PDF (no %PDF- header)",
};

std::vector<std::map<std::string, std::string>> readTsv(const std::string& path)
{
    std::vector<std::map<std::string, std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> header;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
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

// Renders what page 1 shows (its crop box) with its longer side kRenderSize
// pixels. Annotations are left out: they are drawn over the page, stamp included.
Image render(const std::string& pdf)
{
    return renderPageWith(pdf, 1, "-cropbox -hide-annotations -scale-to " + std::to_string(kRenderSize));
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Page 1's effective rotation and crop box, as poppler sees them.
bool pageGeometry(const std::string& pdf, int& rotation, Box& crop)
{
    const std::string info = runCommand("pdfinfo -f 1 -l 1 -box " + quote(pdf)).output;
    std::smatch m;
    if (!std::regex_search(info, m, std::regex(R"(Page +1 rot: +(-?\d+))"))) return false;
    rotation = ((std::stoi(m[1]) % 360) + 360) % 360;
    if (!std::regex_search(info, m, std::regex(R"(Page +1 CropBox: +(\S+) +(\S+) +(\S+) +(\S+))"))) return false;
    crop = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    if (crop.x0 > crop.x1) std::swap(crop.x0, crop.x1);
    if (crop.y0 > crop.y1) std::swap(crop.y0, crop.y1);
    return true;
}

// The user-space rectangle the stamp stream of page 1 draws into, read from
// the output through qpdf: the last content stream of page 1 is ours.
bool stampRectangle(const std::string& pdf, Box& rect)
{
    const std::string pages = runCommand("qpdf --show-pages " + quote(pdf)).output;
    std::smatch m;
    std::string lastContent;
    std::istringstream lines(pages);
    bool inPage1 = false;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, m, std::regex(R"(^page (\d+):)"))) inPage1 = m[1] == "1";
        else if (inPage1 && std::regex_search(line, m, std::regex(R"(^\s+(\d+) (\d+) R)"))) lastContent = m[1];
    }
    if (lastContent.empty()) return false;
    const std::string content =
        runCommand("qpdf --show-object=" + lastContent + " --filtered-stream-data " + quote(pdf)).output;
    // A page whose /UserUnit is not the point gets its scale first; poppler
    // draws the page in user units as if they were points.
    const std::regex cm(R"((?:(\S+) 0 0 \S+ 0 0 cm\n)?1 0 0 1 (-?\d+) (-?\d+) cm\n(\S+) (\S+) \S+ \S+ 0 0 cm\n(-?\d+) 0 0 (-?\d+) 0 0 cm)");
    if (!std::regex_search(content, m, cm)) return false;
    const double unit = m[1].matched ? std::stod(m[1]) : 1.0;
    const double x = std::stod(m[2]), y = std::stod(m[3]);
    const double a = std::stod(m[4]), b = std::stod(m[5]);
    const double w = std::stod(m[6]), h = std::stod(m[7]);
    const double cx[] = {0, w, 0, w}, cy[] = {0, 0, h, h};
    rect = {1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i < 4; ++i) {
        const double px = unit * (x + a * cx[i] - b * cy[i]);
        const double py = unit * (y + b * cx[i] + a * cy[i]);
        rect.x0 = std::min(rect.x0, px);
        rect.x1 = std::max(rect.x1, px);
        rect.y0 = std::min(rect.y0, py);
        rect.y1 = std::max(rect.y1, py);
    }
    return true;
}

// User space to pixels of a page rendered as pdftoppm does: the crop box,
// turned clockwise by the page's rotation.
Box toPixels(const Box& r, int rotation, const Box& crop, double scale)
{
    auto map = [&](double x, double y, double& px, double& py) {
        switch (rotation) {
        case 90: px = y - crop.y0; py = x - crop.x0; break;
        case 180: px = crop.x1 - x; py = y - crop.y0; break;
        case 270: px = crop.y1 - y; py = crop.x1 - x; break;
        default: px = x - crop.x0; py = crop.y1 - y; break;
        }
        px *= scale;
        py *= scale;
    };
    Box out;
    double ax, ay, bx, by;
    map(r.x0, r.y0, ax, ay);
    map(r.x1, r.y1, bx, by);
    out = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    return out;
}

bool differs(const uint8_t* a, const uint8_t* b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int{a[i]} - int{b[i]}) > 40) return true;
    }
    return false;
}

// What the rendered page 1 shows: a problem text, or empty.
std::string checkRender(const Image& before, const Image& after, const Box& pixels, bool opaque)
{
    if (before.width != after.width || before.height != after.height || after.rgb.empty()) return "render size changed";
    int outside = 0, inside = 0, insideChanged = 0, insideMagenta = 0;
    for (int y = 0; y < after.height; ++y) {
        for (int x = 0; x < after.width; ++x) {
            const bool in = x >= pixels.x0 - kEdgePixels && x <= pixels.x1 + kEdgePixels && y >= pixels.y0 - kEdgePixels
                && y <= pixels.y1 + kEdgePixels;
            const bool core = x >= pixels.x0 + kEdgePixels && x <= pixels.x1 - kEdgePixels
                && y >= pixels.y0 + kEdgePixels && y <= pixels.y1 - kEdgePixels;
            const bool changed = differs(before.at(x, y), after.at(x, y));
            if (!in && changed) ++outside;
            if (core) {
                ++inside;
                insideChanged += changed;
                const uint8_t* p = after.at(x, y);
                insideMagenta += p[0] > 200 && p[1] < 80 && p[2] > 200;
            }
        }
    }
    if (outside > 0) return std::to_string(outside) + " pixels changed outside the stamp";
    if (inside >= 4) {
        if (insideChanged * 10 < inside * 6) return "stamp not visible";
        if (opaque && insideMagenta * 10 < inside * 6) return "stamp not in its colour";
    }
    return {};
}

// Objects that must come through unchanged are byte for byte the input's;
// the others differ only by inserted texts that name the stamp's resources
// or its new objects.
std::string checkObjects(const std::string& inputPath, const std::string& outputPath)
{
    try {
        CPdfDocument input, output;
        input.open(inputPath);
        output.open(outputPath);
        CRawObjectSource inRaw(input.file(), inputPath, input.headerOffset(), input.xref());
        CRawObjectSource outRaw(output.file(), outputPath, output.headerOffset(), output.xref());
        const std::string whole = readFile(outputPath);
        std::smatch m;
        if (!std::regex_search(whole, m, std::regex(R"(/(Im\d+) Do)"))) return "no stamp stream";
        const std::string imName = m[1];
        const auto& entries = input.xref().entries();
        int changed = 0;
        for (size_t n = 1; n < entries.size(); ++n) {
            if (entries[n].kind == kXrefFree) continue;
            const auto number = static_cast<int32_t>(n);
            const std::optional<RawObject> before = inRaw.extractRawObject(number);
            if (!before) continue;
            if (n >= output.xref().entries().size() || output.xref().entries()[n].kind != kXrefInUse) continue;  // dropped
            const std::optional<RawObject> after = outRaw.extractRawObject(number);
            if (!after) return "object " + std::to_string(n) + " lost";
            if (after->text == before->text) continue;
            // Only insertions: the input's bytes appear in order.
            size_t i = 0;
            for (char c : after->text) {
                if (i < before->text.size() && before->text[i] == c) ++i;
            }
            if (i != before->text.size()) return "object " + std::to_string(n) + " changed beyond insertions";
            if (after->text.find(imName) == std::string::npos && after->text.find(" 0 R ") == std::string::npos) {
                return "object " + std::to_string(n) + " changed without naming the stamp";
            }
            ++changed;
        }
        (void)changed;
    } catch (const CPdfException& e) {
        return "output unreadable: " + e.message();
    }
    return {};
}

// qpdf --check exits 0 when clean, 3 with warnings, 2 with errors.
int qpdfSeverity(int exitCode)
{
    switch (exitCode) {
    case 0: return 0;
    case 3: return 1;
    case 2: return 2;
    default: return 3;
    }
}

bool isSystemMessage(const std::string& text)
{
    for (const char* message : kSystemMessages) {
        if (text.find(message) != std::string::npos) return true;
    }
    return false;
}

// The reader that opens a damaged input and finds pages in it, or empty:
// qpdf, as the catalog records, or mupdf where it is installed.
std::string otherReaderOpening(const std::map<std::string, std::string>& row, const std::string& input)
{
    const std::string qpdfCheck = row.at("qpdf_check_rc");
    if ((qpdfCheck == "0" || qpdfCheck == "3") && std::atoi(row.at("qpdf_npages").c_str()) > 0) return "qpdf";
    if (!haveTool("mutool")) return {};
    const CommandResult info = runCommand("mutool info " + quote(input) + " 2>&1");
    std::smatch m;
    if (info.exitCode == 0 && std::regex_search(info.output, m, std::regex(R"(\nPages: (\d+))")) && std::stoi(m[1]) > 0) {
        return "mupdf";
    }
    return {};
}

class StampCorpus : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(StampCorpus, EveryFileStampsOrFailsCleanly)
{
    const std::filesystem::path corpus = corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus at ../shared/corpus (or $TESSARO_CORPUS): nothing to check";
    for (const char* tool : {"qpdf", "pdftoppm", "pdfinfo"}) {
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const auto catalog = readTsv((corpus / "catalog.tsv").string());
    std::map<std::string, std::string> expected;  // file -> reason it is known to fall short
    for (const auto& row : readTsv(std::string(PDFTESSARO_SOURCE_DIR) + "/tests/corpus/expected-outcomes.tsv")) {
        expected[row.at("file")] = row.at("reason");
    }

    TempDir dir;
    const std::string logo = dir.write("stamp.jpg", makeJpeg(100, 50, 3, {255, 0, 255}));
    const std::string out = dir.file("out.pdf");
    int files = 0, passed = 0, known = 0, encryptedStamped = 0;
    std::vector<std::string> shortfalls;
    for (size_t index = static_cast<size_t>(GetParam()); index < catalog.size(); index += kShards) {
        const auto& row = catalog[index];
        const std::string name = row.at("file");
        const std::string input = (corpus / name).string();
        const bool encrypted = row.at("encrypted") == "yes";
        const bool clean = !encrypted && row.at("qpdf_check") == "clean";
        ++files;

        std::string problem;
        Image before;
        Box crop;
        int rotation = 0;
        if (clean && kCompareOutputs) {
            before = render(input);
            if (!pageGeometry(input, rotation, crop)) problem = "pdfinfo cannot read page 1 of the input";
        }
        for (size_t s = 0; s < kSettings.size() && problem.empty(); ++s) {
            std::filesystem::remove(out);
            const CommandResult run = runCommand("{ timeout " + std::to_string(kTimeLimitSeconds) + " "
                                                 + quote(PDFTESSARO_CLI) + " " + quote(input) + " " + quote(out) + " -j "
                                                 + quote(logo) + " " + kSettings[s] + " 2>&1 >/dev/null; }");
            const std::string setting = "[" + (kSettings[s].empty() ? std::string("defaults") : kSettings[s]) + "] ";
            if (run.exitCode == 124) problem = setting + "timed out";
            else if (run.exitCode != 0 && run.exitCode != 1) problem = setting + "crashed (exit " + std::to_string(run.exitCode) + ")";
            else if (run.exitCode == 1 && fileExists(out)) problem = setting + "failed but left its output";
            if (!problem.empty()) break;

            // Encrypted files that open without a password are stamped and
            // checked as damaged ones are; the rest say why they are refused.
            if (encrypted && run.exitCode == 1) {
                if (run.output.find("PDF file is encrypted") == std::string::npos && !isSystemMessage(run.output)) {
                    problem = setting + "refused without saying why: " + run.output;
                }
                continue;
            }
            if (encrypted && s == 0) ++encryptedStamped;
            if (run.exitCode == 1) {
                if (clean || !isSystemMessage(run.output)) {
                    problem = setting + "failed: " + run.output;
                } else if (const std::string reader = otherReaderOpening(row, input); !reader.empty()) {
                    problem = setting + "refused where " + reader + " opens it: " + run.output;
                }
                continue;
            }
            // A damaged input's damage is copied with its objects, byte for
            // byte; the output may carry it but must add nothing worse.
            const CommandResult check = runCommand("qpdf --check " + quote(out));
            const int allowed = clean ? 0 : std::atoi(row.at("qpdf_check_rc").c_str());
            if (qpdfSeverity(check.exitCode) > qpdfSeverity(allowed)) {
                problem = setting + "qpdf --check exit " + std::to_string(check.exitCode);
                continue;
            }
            const std::string pages = runCommand("qpdf --show-npages " + quote(out)).output;
            if (std::atoi(pages.c_str()) != std::atoi(row.at("qpdf_npages").c_str())) {
                problem = setting + "page count " + pages + " instead of " + row.at("qpdf_npages");
                continue;
            }
            if (!clean || !kCompareOutputs) continue;  // a damaged input's render is no reference
            Box rect;
            if (!stampRectangle(out, rect)) {
                problem = setting + "no stamp stream on page 1";
                continue;
            }
            const Image after = render(out);
            const double longer = std::max(crop.x1 - crop.x0, crop.y1 - crop.y0);
            const Box pixels = toPixels(rect, rotation, crop, kRenderSize / longer);
            if (const std::string seen = checkRender(before, after, pixels, s != 1); !seen.empty()) {
                problem = setting + seen;
                continue;
            }
            if (const std::string objects = checkObjects(input, out); !objects.empty()) problem = setting + objects;
        }

        if (problem.empty()) {
            ++passed;
        } else if (expected.count(name)) {
            ++known;
        } else {
            shortfalls.push_back(name + ": " + problem);
        }
    }
    for (const std::string& line : shortfalls) std::printf("FALLS SHORT %s\n", line.c_str());
    std::printf("corpus shard %d: %d files, %d passed, %d known shortfalls, %zu new shortfalls, %d encrypted files stamped\n",
                GetParam(), files, passed, known, shortfalls.size(), encryptedStamped);
    EXPECT_TRUE(shortfalls.empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, StampCorpus, ::testing::Range(0, kShards));
