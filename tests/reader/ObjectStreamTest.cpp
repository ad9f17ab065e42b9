// Objects held in object streams, through both readers (parsed values and
// raw bytes) and their caches.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tessaro;
using namespace tessaro::test;

namespace {

struct Compressed {
    int stream;
    int index;
};

// Objects 1 to 3, then whatever `body` writes, then a cross-reference
// stream (number `size` - 1) for objects 0 to size - 1: in-file objects at
// their offsets, the compressed ones as given, the rest free.
std::string withObjectStreams(const std::function<void(PdfBuilder&)>& body, const std::set<int>& inFile,
                              const std::map<int, Compressed>& compressed, int size)
{
    PdfBuilder pdf;
    addPages(pdf);
    body(pdf);
    const int64_t at = pdf.size();
    std::vector<XrefRow> rows;
    for (int n = 0; n < size; ++n) {
        if (n == size - 1) rows.push_back({1, static_cast<uint64_t>(at), 0});
        else if (compressed.count(n)) rows.push_back({2, static_cast<uint64_t>(compressed.at(n).stream), static_cast<uint64_t>(compressed.at(n).index)});
        else if (n >= 1 && (n <= 3 || inFile.count(n))) rows.push_back({1, static_cast<uint64_t>(pdf.offsetOf(n)), 0});
        else rows.push_back({0, 0, 0});
    }
    appendXrefStream(pdf, size - 1, "/Type /XRef /Root 1 0 R /Size " + std::to_string(size) + " /W [1 4 2]",
                     encodeXrefRows(rows, 1, 4, 2));
    return pdf.bytes();
}

// An object stream with the given decoded data, compressed.
void objectStream(PdfBuilder& pdf, int number, std::string_view entries, std::string_view decoded)
{
    pdf.stream(number, "/Type /ObjStm " + std::string(entries) + " /Filter /FlateDecode", deflate(decoded));
}

std::string rawText(CPdfXref& xref, int number, int generation = 0)
{
    const auto raw = xref.fetchRawObject(number, generation);
    return raw ? escapeBytes(*raw) : "none";
}

} // namespace

TEST(ObjectStream, BothReadersServeEveryObject)
{
    const std::vector<std::pair<int, std::string>> objects = {
        {10, "(ten)"}, {11, "<< /A [1 2] /Page 3 0 R >>"}, {12, "42"}, {13, "[/X 12 0 R]"}, {14, "null"}};
    PdfBuilder pdf;
    addPages(pdf);
    pdf.objectStream(5, objects);
    pdf.xrefStream(6, "/Root 1 0 R");
    OpenedPdf opened(pdf);

    const std::vector<std::string> described = {"s:ten", "dict", "i:42", "[/X 12 0 R]", "null"};
    // Back and forth between the two readers, in and out of order.
    for (const int n : {10, 11, 12, 13, 14, 12, 10}) {
        EXPECT_EQ(describe(opened.fetch(n)), described[n - 10]) << n;
        EXPECT_EQ(rawText(opened.xref(), n), escapeBytes(objects[n - 10].second + "\n")) << n;
        EXPECT_EQ(opened.xref().entries()[n].kind, kXrefCompressed);
    }
    // References inside resolve through the document.
    EXPECT_EQ(opened.fetch(11).dictionary()->get("Page").dictionary()->get("Type").isName("Page"), true);
    EXPECT_EQ(describe(opened.fetch(13).array()->get(1)), "i:42");
    // Compressed objects exist with generation 0 only.
    EXPECT_EQ(opened.fetch(10, 1).kind(), kindNull);
    EXPECT_EQ(rawText(opened.xref(), 10, 1), "none");
    // The object stream itself is an ordinary stream.
    EXPECT_EQ(opened.fetch(5).kind(), kindStream);
}

TEST(ObjectStream, OffsetsCountFromFirst)
{
    // /N 3 and /First 20; the objects start at decoded offsets 20, 35 and 60.
    const std::string header = "10 0 11 15 12 40    ";
    ASSERT_EQ(header.size(), 20u);
    const std::string ten = "(ten)          ";                   // 15 bytes
    const std::string eleven = "<< /Eleven 11 >>         ";       // 25 bytes
    const std::string twelve = "(twelve)\n";
    ASSERT_EQ(eleven.size(), 25u);
    const std::string file = withObjectStreams(
        [&](PdfBuilder& pdf) { objectStream(pdf, 5, "/N 3 /First 20", header + ten + eleven + twelve); }, {5},
        {{10, {5, 0}}, {11, {5, 1}}, {12, {5, 2}}, {13, {5, 1}}, {14, {5, 3}}, {15, {5, -1}}}, 17);
    OpenedPdf opened(file);
    EXPECT_EQ(describe(opened.fetch(10)), "s:ten");
    EXPECT_EQ(describe(opened.fetch(11).dictionary()->get("Eleven")), "i:11");
    EXPECT_EQ(describe(opened.fetch(12)), "s:twelve");
    EXPECT_EQ(rawText(opened.xref(), 11), escapeBytes(eleven));
    EXPECT_EQ(rawText(opened.xref(), 12), escapeBytes(twelve));  // the last runs to the end, its line end included
    // An index whose header number differs, or that lies outside the header.
    for (const int n : {13, 14, 15}) {
        EXPECT_EQ(opened.fetch(n).kind(), kindNull) << n;
        EXPECT_EQ(rawText(opened.xref(), n), "none") << n;
    }
}

TEST(ObjectStream, AFirstOffsetLeavesSpareBytes)
{
    // Four spare bytes after /First hold a number that must not be read.
    const std::string header = "10 4 11 14 ";
    const std::string file = withObjectStreams(
        [&](PdfBuilder& pdf) {
            objectStream(pdf, 5, "/N 2 /First " + std::to_string(header.size()), header + "9999(ten)     (eleven)");
        },
        {5}, {{10, {5, 0}}, {11, {5, 1}}}, 13);
    OpenedPdf opened(file);
    EXPECT_EQ(describe(opened.fetch(10)), "s:ten");
    EXPECT_EQ(describe(opened.fetch(11)), "s:eleven");
    EXPECT_EQ(rawText(opened.xref(), 10), "(ten)     ");
    EXPECT_EQ(rawText(opened.xref(), 11), "(eleven)");
}

TEST(ObjectStream, UnreadableObjectStreamsGiveNothing)
{
    struct Case {
        const char* name;
        std::function<void(PdfBuilder&)> write;
    };
    const std::string good = "10 0 (ten)";
    auto plain = [](std::string entries, std::string data) {
        return [entries, data](PdfBuilder& pdf) { objectStream(pdf, 5, entries, data); };
    };
    const std::vector<Case> cases = {
        {"/N 0", plain("/N 0 /First 5", good)},
        {"/N negative", plain("/N -1 /First 5", good)},
        {"/N a string", plain("/N (1) /First 5", good)},
        {"/N beyond the header", plain("/N 99999999 /First 5", good)},
        {"no /First", plain("/N 1", good)},
        {"/First a real", plain("/N 1 /First 5.0", good)},
        {"/First negative", plain("/N 1 /First -5", good)},
        {"a header pair with a name", plain("/N 1 /First 5", "10 /X (ten)")},
        {"a header pair cut by /First", plain("/N 1 /First 3", good)},
        {"not a stream", [](PdfBuilder& pdf) { pdf.object(5, "<< /Type /ObjStm /N 1 /First 5 >>"); }},
        {"a filter the reader cannot decode",
         [](PdfBuilder& pdf) { pdf.stream(5, "/Type /ObjStm /N 1 /First 5 /Filter /LZWDecode", "10 0 (ten)"); }},
    };
    for (const Case& c : cases) {
        OpenedPdf opened(withObjectStreams(c.write, {5}, {{10, {5, 0}}}, 12));
        EXPECT_EQ(opened.fetch(10).kind(), kindNull) << c.name;
        EXPECT_EQ(rawText(opened.xref(), 10), "none") << c.name;
    }
    // A /Length that names an object inside the stream cannot be had; the
    // data still ends at its "endstream".
    OpenedPdf selfLength(withObjectStreams(
        [](PdfBuilder& pdf) { pdf.object(5, "<< /Type /ObjStm /N 1 /First 5 /Length 10 0 R >>\nstream\n10 0 (ten)\nendstream"); },
        {5}, {{10, {5, 0}}}, 12));
    EXPECT_EQ(rawText(selfLength.xref(), 10), "(ten)");
}

TEST(ObjectStream, ObjectStreamsInsideObjectStreamsAreNotFollowed)
{
    struct Case {
        const char* name;
        std::map<int, Compressed> compressed;
    };
    const std::vector<Case> cases = {
        {"own entry in itself", {{5, {5, 0}}, {10, {5, 1}}}},
        {"own entry in another object stream", {{5, {6, 0}}, {10, {5, 1}}}},
        {"two object streams inside each other", {{5, {6, 0}}, {6, {5, 0}}, {10, {5, 1}}}},
    };
    for (const Case& c : cases) {
        const std::string file = withObjectStreams(
            [](PdfBuilder& pdf) {
                objectStream(pdf, 5, "/N 2 /First 9", "5 0 10 5 (me) (ten)");
                objectStream(pdf, 6, "/N 1 /First 4", "5 0 (not a stream)");
            },
            {5, 6}, c.compressed, 12);
        OpenedPdf opened(file);
        EXPECT_EQ(opened.fetch(10).kind(), kindNull) << c.name;
        EXPECT_EQ(rawText(opened.xref(), 10), "none") << c.name;
    }
    // An object stream listing its own number in its header is harmless: its
    // entry says where it really is.
    OpenedPdf opened(withObjectStreams(
        [](PdfBuilder& pdf) { objectStream(pdf, 5, "/N 2 /First 9", "5 0 10 5 (me) (ten)"); }, {5},
        {{10, {5, 1}}}, 12));
    EXPECT_EQ(opened.fetch(5).kind(), kindStream);
    EXPECT_EQ(describe(opened.fetch(10)), "s:ten");
}

TEST(ObjectStream, OffsetsThatDoNotIncreaseOrPointPastTheData)
{
    struct Case {
        const char* name;
        std::string header;
        std::string raw10, raw11;  // what the raw reader gives, "none" for nothing
    };
    const std::string body = "(ten) (eleven)";
    const std::vector<Case> cases = {
        {"decreasing", "10 6 11 0 ", "none", "(ten) (eleven)"},
        {"equal", "10 0 11 0 ", "", "(ten) (eleven)"},
        {"past the data", "10 0 11 9999 ", "none", "none"},
        {"before /First but inside the data", "10 -3 11 6 ", " 6 (ten) ", "(eleven)"},
        {"before the data", "10 -2147483648 11 -2147483648 ", "none", "none"},
    };
    for (const Case& c : cases) {
        const std::string entries = "/N 2 /First " + std::to_string(c.header.size());
        OpenedPdf opened(withObjectStreams([&](PdfBuilder& pdf) { objectStream(pdf, 5, entries, c.header + body); }, {5},
                                           {{10, {5, 0}}, {11, {5, 1}}}, 13));
        EXPECT_EQ(rawText(opened.xref(), 10), c.raw10) << c.name;
        EXPECT_EQ(rawText(opened.xref(), 11), c.raw11) << c.name;
        // The parsed reader reads what its windows give, without failing.
        EXPECT_NO_THROW(opened.fetch(10)) << c.name;
        EXPECT_NO_THROW(opened.fetch(11)) << c.name;
    }
}

TEST(ObjectStream, CachedObjectStreamsAreNotDecodedAgain)
{
    // Object 30 + i lies in object stream 20 + i. Small streams all stay
    // decoded, for the parsed and the raw reader alike; streams beyond the
    // cache's budget push the oldest out.
    PdfBuilder pdf;
    addPages(pdf);
    constexpr int kStreams = 6;
    for (int i = 0; i < kStreams; ++i) {
        pdf.objectStream(20 + i, {{30 + i, "<< /Index " + std::to_string(i) + " >>"}, {40 + i, "(" + std::to_string(i) + ")"}});
    }
    constexpr int64_t kBudget = 4096;
    const std::string big(kBudget / 2 + 1, ' ');
    pdf.objectStream(26, {{36, "(a" + big + ")"}});
    pdf.objectStream(27, {{37, "(b" + big + ")"}});
    pdf.xrefStream(50, "/Root 1 0 R");
    OpenedPdf opened(pdf);
    CPdfXref& xref = opened.xref();
    xref.setObjectStreamBudget(kBudget);

    const int64_t before = xref.objectStreamDecodes();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kStreams; ++i) {
            EXPECT_EQ(describe(opened.fetch(30 + i).dictionary()->get("Index")), "i:" + std::to_string(i));
            EXPECT_EQ(rawText(xref, 40 + i), "(" + std::to_string(i) + ")\\x0a");
        }
    }
    EXPECT_EQ(xref.objectStreamDecodes() - before, kStreams) << "each decoded once";
    EXPECT_TRUE(xref.objectStreamReady(20));

    ASSERT_TRUE(xref.fetchRawObject(36, 0));
    EXPECT_TRUE(xref.objectStreamReady(26));
    ASSERT_TRUE(xref.fetchRawObject(37, 0));
    EXPECT_FALSE(xref.objectStreamReady(26)) << "two big ones do not fit together";
    EXPECT_TRUE(xref.objectStreamReady(27));
    EXPECT_EQ(xref.fetchRawObject(36, 0)->substr(0, 2), "(a");
    EXPECT_EQ(xref.objectStreamDecodes() - before, kStreams + 3);

    // The raw reader switches between object streams and back.
    for (const int n : {30, 41, 40, 35, 30, 45}) {
        const std::string expected = n < 40 ? "<< /Index " + std::to_string(n - 30) + " >>\\x0a"
                                            : "(" + std::to_string(n - 40) + ")\\x0a";
        EXPECT_EQ(rawText(opened.xref(), n), expected) << n;
    }
}
