// Cross-reference data: classic tables, streams, chains of sections along
// /Prev, hybrid files, the trailer, fetching, and every message on the way.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The format must take a long long, an int and a char in that order, because the callers choose it
// at run time and the compiler cannot check it. With "%010lld %05d %c\r\n" a row is 10 + 1 + 5 + 1
// + 1 + 2 = 20 bytes, well inside the buffer; snprintf would cut a longer one rather than overrun.
std::string row(const char* format, int64_t offset, int generation, char type)
{
    char line[64];
    std::snprintf(line, sizeof line, format, static_cast<long long>(offset), generation, type);
    return line;
}

// Table lines for objects 0 (free head) to 3 in one format.
std::string lines(const PdfBuilder& pdf, const char* format)
{
    // Object 0 heads the free list, so it has offset 0 and the highest generation a table can
    // state, 65535.
    std::string out = row(format, 0, 65535, 'f');
    // The builder must already hold objects 1 to 3, since their offsets go into the rows; hence
    // the callers run addPages first.
    for (int n = 1; n <= 3; ++n) out += row(format, pdf.offsetOf(n), 0, 'n');
    return out;
}

// Objects 1 to 3, then a classic table as `table` writes it, the trailer and startxref.
std::string classicFile(const std::function<std::string(const PdfBuilder&)>& table,
                        std::string_view trailer = "/Size 4 /Root 1 0 R")
{
    PdfBuilder pdf;
    addPages(pdf);
    // Taken before the table is appended, so startxref names the first byte of whatever `table`
    // returns.
    const int64_t at = pdf.size();
    // `table` sees the builder with the objects in it and nothing after them. It returns text
    // only; appending it here keeps `at` correct.
    pdf.raw(table(pdf));
    pdf.raw("trailer\n<< " + std::string(trailer) + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    return pdf.bytes();
}

// Rows for objects 0 to 3 and the cross-reference stream 4 itself, /W [1 2 1].
std::string standardRows(const PdfBuilder& pdf, int64_t streamAt)
{
    // Each row is 1 + 2 + 1 = 4 bytes, so the five rows make 20, a total that some message cases
    // depend on. The free head states 255 because 65535 does not fit the one-byte third field, and
    // offsets must stay below 65536 to fit the two-byte second one.
    return encodeXrefRows({{0, 0, 255},
                           {1, static_cast<uint64_t>(pdf.offsetOf(1)), 0},
                           {1, static_cast<uint64_t>(pdf.offsetOf(2)), 0},
                           {1, static_cast<uint64_t>(pdf.offsetOf(3)), 0},
                           {1, static_cast<uint64_t>(streamAt), 0}},
                          1, 2, 1);
}

using RowsMaker = std::function<std::string(const PdfBuilder&, int64_t streamAt)>;

// Objects 1 to 3 and a cross-reference stream 4 with the given entries and rows.
std::string xrefStreamFile(std::string_view entries, const RowsMaker& rows = standardRows)
{
    PdfBuilder pdf;
    addPages(pdf);
    // The rows include an entry for the stream itself, so its offset has to be known before the
    // stream is appended. Nothing may be written between this line and appendXrefStream.
    const int64_t at = pdf.size();
    appendXrefStream(pdf, 4, entries, rows(pdf, at));
    return pdf.bytes();
}

// Fetches objects 1 to 3 by number and checks that each has the /Type addPages is expected to give
// it, which shows that every offset led to its own object and not to a neighbour. A fatal
// assertion here leaves only this helper; the calling test goes on, so `name` has to identify the
// case in the output.
void expectPagesReadable(OpenedPdf& pdf, const std::string& name)
{
    const char* types[] = {"Catalog", "Pages", "Page"};
    for (int n = 1; n <= 3; ++n) {
        const CPdfObject value = pdf.fetch(n);
        // Fatal, because the next line follows the dictionary pointer.
        ASSERT_EQ(value.kind(), kindDictionary) << name << " object " << n;
        EXPECT_TRUE(value.dictionary()->get("Type").isName(types[n - 1])) << name << " object " << n;
    }
    EXPECT_EQ(pdf.xref().rootNum, 1) << name;
}

} // namespace

// Each layout describes the same four objects, so a single set of checks serves for all of them.
// What varies is the white space, the line length and how the numbers are divided into
// subsections.
TEST(ClassicTable, LayoutsReadTheSame)
{
    struct Layout {
        const char* name;
        std::function<std::string(const PdfBuilder&)> table;
    };
    // This is the regular 20-byte line. The variants with a lone LF or CR are 19 bytes long and
    // the one with single spaces has no padding at all, so a reader that steps by 20 bytes would
    // lose its place in them.
    const char* crlf = "%010lld %05d %c\r\n";
    // In the layout that names a number twice, the late subsection "2 1" gives object 2 the offset
    // of object 1. Taking that row would point number 2 at the header of object 1. The subsection
    // "7 0" has a header but no lines, so the trailer follows it directly.
    const std::vector<Layout> layouts = {
        {"CR LF", [&](const PdfBuilder& p) { return "xref\n0 4\n" + lines(p, crlf); }},
        {"space LF", [](const PdfBuilder& p) { return "xref\n0 4\n" + lines(p, "%010lld %05d %c \n"); }},
        {"LF alone", [](const PdfBuilder& p) { return "xref\n0 4\n" + lines(p, "%010lld %05d %c\n"); }},
        {"CR alone", [](const PdfBuilder& p) { return "xref\r0 4\r" + lines(p, "%010lld %05d %c\r"); }},
        {"single spaces", [](const PdfBuilder& p) { return "xref 0 4 " + lines(p, "%lld %d %c ") + " "; }},
        {"several subsections",
         [&](const PdfBuilder& p) {
             // The header "1 2" means two objects starting at 1, that is 1 and 2; it is not a
             // range from 1 to 2. Object 3 then needs a header of its own.
             return "xref\n0 1\n" + row(crlf, 0, 65535, 'f') + "1 2\n" + row(crlf, p.offsetOf(1), 0, 'n')
                 + row(crlf, p.offsetOf(2), 0, 'n') + "3 1\n" + row(crlf, p.offsetOf(3), 0, 'n');
         }},
        {"subsections out of order",
         [&](const PdfBuilder& p) {
             // Number 3 is stored before 0, 1 and 2, so entries have to be placed by number and
             // not simply appended in the order they are read.
             return "xref\n3 1\n" + row(crlf, p.offsetOf(3), 0, 'n') + "0 3\n" + row(crlf, 0, 65535, 'f')
                 + row(crlf, p.offsetOf(1), 0, 'n') + row(crlf, p.offsetOf(2), 0, 'n');
         }},
        {"a number named twice: the first wins",
         [&](const PdfBuilder& p) { return "xref\n0 4\n" + lines(p, crlf) + "2 1\n" + row(crlf, p.offsetOf(1), 0, 'n'); }},
        {"an empty subsection", [&](const PdfBuilder& p) { return "xref\n0 4\n" + lines(p, crlf) + "7 0\n"; }},
    };
    for (const Layout& layout : layouts) {
        OpenedPdf pdf(classicFile(layout.table));
        expectPagesReadable(pdf, layout.name);
        const auto& entries = pdf.xref().entries();
        // A lower bound is enough: it makes the indexing of entries 0 and 3 below valid, and
        // leaves open whether an empty subsection at 7 enlarges the table.
        ASSERT_GE(entries.size(), 4u) << layout.name;
        EXPECT_EQ(entries[0].kind, kXrefFree) << layout.name;
        // The value must survive whole, so a signed 16-bit field would not do for generations.
        EXPECT_EQ(entries[0].generation, 65535) << layout.name;
        EXPECT_EQ(entries[3].kind, kXrefInUse) << layout.name;
    }
}

// The body and the table stay the same while the text after the trailer changes. Each tail has to
// lead to the same table offset, whatever surrounds the number.
TEST(ClassicTable, StartxrefVariants)
{
    struct Tail {
        const char* name;
        // A function rather than a string, since the offset is known only after the objects have
        // been written.
        std::function<std::string(int64_t at)> text;
    };
    // The NUL case passes the length 12 explicitly, 9 letters, a newline and two NULs, because a
    // string built from a plain literal would end at the first NUL. The 900 newlines of junk leave
    // startxref within the last 1023 bytes, the distance beyond which a message case below expects
    // it not to be found. In the case with two startxref keywords, 7 is the offset that must not
    // be used.
    const std::vector<Tail> tails = {
        {"CR LF and spaces", [](int64_t at) { return "startxref\r\n   " + std::to_string(at) + "\r\n%%EOF\r\n"; }},
        {"on one line", [](int64_t at) { return "startxref " + std::to_string(at) + "%%EOF"; }},
        {"NUL bytes as spaces", [](int64_t at) { return std::string("startxref\n\0\0", 12) + std::to_string(at) + "\n"; }},
        {"trailing junk after %%EOF", [](int64_t at) { return "startxref\n" + std::to_string(at) + "\n%%EOF\n" + std::string(900, '\n'); }},
        {"an earlier startxref loses", [](int64_t at) { return "startxref\n7\n%%EOF\nstartxref\n" + std::to_string(at) + "\n"; }},
        {"a leading plus sign", [](int64_t at) { return "startxref\n+" + std::to_string(at) + "\n"; }},
    };
    for (const Tail& tail : tails) {
        PdfBuilder pdf;
        addPages(pdf);
        const int64_t at = pdf.size();
        // The argument is built in full before raw appends it, and `at` was taken earlier, so it
        // still marks the "x" of xref.
        pdf.raw("xref\n0 4\n" + lines(pdf, "%010lld %05d %c\r\n") + "trailer\n<< /Size 4 /Root 1 0 R >>\n");
        pdf.raw(tail.text(at));
        OpenedPdf opened(pdf);
        expectPagesReadable(opened, tail.name);
    }
}

// Object 4 stands in both sections, 5 only in the older and 6 only in the newer. Fetching all
// three shows that the newer section overrides, that the older one is still followed, and that the
// two are merged.
TEST(IncrementalUpdate, NewestEntryAndTrailerWin)
{
    // Every order of classic tables and cross-reference streams in one chain.
    for (const bool olderIsStream : {false, true}) {
        for (const bool newerIsStream : {false, true}) {
            const std::string name = std::string(olderIsStream ? "stream" : "table") + " then "
                + (newerIsStream ? "stream" : "table");
            PdfBuilder pdf;
            addPages(pdf);
            pdf.object(4, "(old four)");
            pdf.object(5, "(five)");
            // The streams take the numbers 8 and 9, clear of the objects under test, so their own
            // entries cannot disturb 4, 5 or 6. /Marker differs between the sections only to show
            // which trailer was kept.
            if (olderIsStream) pdf.xrefStream(8, "/Root 1 0 R /Marker (older)");
            else pdf.xrefTable("/Root 1 0 R /Marker (older)");
            pdf.object(4, "(new four)");
            pdf.object(6, "(six)");
            if (newerIsStream) pdf.xrefStream(9, "/Root 1 0 R /Marker (newer)");
            else pdf.xrefTable("/Root 1 0 R /Marker (newer)");

            OpenedPdf opened(pdf);
            EXPECT_EQ(describe(opened.fetch(4)), "s:new four") << name;
            EXPECT_EQ(describe(opened.fetch(5)), "s:five") << name;
            EXPECT_EQ(describe(opened.fetch(6)), "s:six") << name;
            const CPdfDict* trailer = opened.xref().trailer().dictionary();
            // Fatal, as the lines below follow this pointer.
            ASSERT_NE(trailer, nullptr) << name;
            EXPECT_EQ(describe(trailer->get("Marker")), "s:newer") << name;
            // The kept trailer resolves references through the document.
            EXPECT_EQ(trailer->get("Root").kind(), kindDictionary) << name;
        }
    }
}

TEST(IncrementalUpdate, AnUpdateThatFreesAnObject)
{
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "(four)");
    // The offset returned here becomes the /Prev of the update, which is written by hand because
    // it has to hold a free entry for an object that exists.
    const int64_t first = pdf.xrefTable("/Root 1 0 R");
    const int64_t at = pdf.size();
    // The update lists object 4 alone. Objects 1 to 3 come from the older section, which also
    // still lists 4 as in use; that older entry must not show through the newer free one.
    pdf.raw("xref\n4 1\n0000000000 00001 f\r\ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + std::to_string(first)
            + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    OpenedPdf opened(pdf);
    EXPECT_EQ(opened.xref().entries()[4].kind, kXrefFree);
    EXPECT_EQ(opened.fetch(4).kind(), kindNull);
    // The free entry states generation 1, so this request matches it exactly. It still gives null:
    // being free decides, not the generation.
    EXPECT_EQ(opened.fetch(4, 1).kind(), kindNull);
}

// Following /Prev without remembering the sections already read would never end on these files.
// The chain has to stop at the first repeated offset and keep what was read up to there.
TEST(IncrementalUpdate, PrevLoopsStop)
{
    // A section whose /Prev names itself.
    {
        PdfBuilder pdf;
        addPages(pdf);
        // The table will begin at this offset, so it can be put into its own trailer before it
        // exists.
        const int64_t at = pdf.size();
        pdf.xrefTable("/Root 1 0 R /Prev " + std::to_string(at));
        OpenedPdf opened(pdf);
        expectPagesReadable(opened, "self");
    }
    // Two sections that name each other: the older one's /Prev is patched
    // once the newer one's offset is known.
    {
        PdfBuilder pdf;
        addPages(pdf);
        // The ten zeros hold the place for an offset not known yet. The patch below is also ten
        // digits, so no byte after it moves and every offset already recorded stays right.
        pdf.xrefTable("/Root 1 0 R /Prev 0000000000");
        pdf.object(4, "(four)");
        const int64_t newer = pdf.xrefTable("/Root 1 0 R");
        // The patch goes into a copy of the finished bytes, and that copy is what gets opened; the
        // builder keeps the zeros.
        std::string bytes = pdf.bytes();
        char padded[16];
        std::snprintf(padded, sizeof padded, "%010lld", static_cast<long long>(newer));
        // Adding 6 skips "/Prev " with its space and lands on the first zero. Exactly ten
        // characters are replaced, matching the %010lld above.
        bytes.replace(bytes.find("/Prev 0000000000") + 6, 10, padded);
        OpenedPdf opened(bytes);
        expectPagesReadable(opened, "pair");
        // Object 4 was added after the older table, so only the newer section can list it. Reading
        // it shows that the loop was cut without losing the section startxref names.
        EXPECT_EQ(describe(opened.fetch(4)), "s:four");
    }
}

// Every case encodes the same objects with other field sizes. A width of 0 means the field is
// absent from the rows and a default applies: type 1 for the first field, generation 0 for the
// third.
TEST(XrefStream, FieldWidths)
{
    struct Case {
        const char* name;
        int w0, w1, w2;
        const char* moreWidths;  // /W elements after the third
        std::string extra;       // dictionary entries beyond /Type /Size /W
        int generation;        // stated for objects 1 to 3
        int expectedGeneration;
    };
    // In the case without a generation field the rows state 7, but a width of 0 leaves no bytes
    // for it, so 0 is expected. The case without a type field needs /Index [1 4] because its rows
    // start at object 1.
    const std::vector<Case> cases = {
        {"1 2 1", 1, 2, 1, "", "", 0, 0},
        {"2 4 2", 2, 4, 2, "", "", 0, 0},
        {"no type field: every entry in use", 0, 2, 1, "", "/Index [1 4]", 0, 0},
        {"no generation field", 1, 2, 0, "", "", 7, 0},
        {"offsets 6 bytes wide", 1, 6, 1, "", "", 0, 0},
        {"further /W elements are ignored", 1, 2, 1, " 9 (x)", "", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string w = "/W [" + std::to_string(c.w0) + " " + std::to_string(c.w1) + " " + std::to_string(c.w2)
            + c.moreWidths + "]";
        const std::string file = xrefStreamFile(
            "/Type /XRef /Size 5 /Root 1 0 R " + w + " " + c.extra, [&](const PdfBuilder& pdf, int64_t at) {
                std::vector<XrefRow> rows;
                // Without a type field a row cannot say "free", so object 0 gets no row and the
                // data starts at object 1. Keeping the row would shift every later entry by one.
                if (c.w0 > 0) rows.push_back({0, 0, 0});
                for (int n = 1; n <= 3; ++n) {
                    rows.push_back({1, static_cast<uint64_t>(pdf.offsetOf(n)),
                                    static_cast<uint64_t>(c.generation)});
                }
                rows.push_back({1, static_cast<uint64_t>(at), 0});
                return encodeXrefRows(rows, c.w0, c.w1, c.w2);
            });
        OpenedPdf pdf(file);
        expectPagesReadable(pdf, c.name);
        const auto& entries = pdf.xref().entries();
        // Exactly /Size entries, also where /Index starts at 1 and no row describes object 0.
        // Fatal, since the loop below indexes up to 4.
        ASSERT_EQ(entries.size(), 5u) << c.name;
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(entries[n].kind, kXrefInUse) << c.name << " object " << n;
            // Object 4 is the cross-reference stream, whose row states 0 in every case, so the
            // expected generation applies to objects 1 to 3 only.
            EXPECT_EQ(entries[n].generation, n < 4 ? c.expectedGeneration : 0) << c.name << " object " << n;
        }
    }
}

// /Index holds pairs of first number and count: [0 3 10 2] stands for 0, 1, 2 and then 10, 11. The
// rows carry no object numbers themselves, so only their order ties them to the runs.
TEST(XrefStream, IndexRuns)
{
    struct Case {
        const char* name;
        const char* index;                // the /Index entry, or "" for none
        std::vector<int> rowsFor;         // the object numbers whose rows the data holds, in order
        std::vector<int> inUse;           // numbers that must end in use
        std::vector<int> unset;           // numbers that must stay unset
    };
    // Number 12 is the cross-reference stream itself, and it stays unset when no run names it. In
    // the case with a number in two runs, the fourth row is a second one for object 1. It loses to
    // the first, yet its four bytes must still be consumed, or 10 would read that row and 11 the
    // row of 10.
    const std::vector<Case> cases = {
        {"two runs", "/Index [0 3 10 2]", {0, 1, 2, 10, 11}, {1, 2, 10, 11}, {3, 9, 12}},
        {"an unpaired last element is ignored", "/Index [0 3 10]", {0, 1, 2}, {1, 2}, {10, 11}},
        {"runs in any order", "/Index [10 2 0 3]", {10, 11, 0, 1, 2}, {1, 2, 10, 11}, {5}},
        {"without /Index: 0 to /Size - 1", "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 10, 11}, {}},
        {"a number in two runs: the first wins", "/Index [0 3 1 1 10 2]", {0, 1, 2, -1, 10, 11}, {1, 2, 10, 11}, {}},
    };
    for (const Case& c : cases) {
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
        pdf.object(10, "(ten)");
        pdf.object(11, "(eleven)");
        std::vector<XrefRow> rows;
        for (const int n : c.rowsFor) {
            if (n == -1) rows.push_back({1, 3, 0});  // a bogus second row for object 1
            else if (n == 1 || n == 2 || n == 10 || n == 11) rows.push_back({1, static_cast<uint64_t>(pdf.offsetOf(n)), 0});
            else if (n == 12) rows.push_back({1, static_cast<uint64_t>(pdf.size()), 0});
            else rows.push_back({0, 0, 0});
        }
        appendXrefStream(pdf, 12, "/Type /XRef /Size 13 /Root 1 0 R /W [1 2 1] " + std::string(c.index),
                         encodeXrefRows(rows, 1, 2, 1));
        OpenedPdf opened(pdf);
        const auto& entries = opened.xref().entries();
        // The size comes from /Size, whatever the runs cover: with [0 3 10] only three rows are
        // read, and it is still 13.
        EXPECT_EQ(opened.xref().namedSize(), 13) << c.name;
        for (const int n : c.inUse) EXPECT_EQ(entries[n].kind, kXrefInUse) << c.name << " object " << n;
        // Tested through the offset, because an entry no section wrote has to be told apart from
        // one that a row states to be free.
        for (const int n : c.unset) EXPECT_EQ(entries[n].offset, XrefEntry::kUnset) << c.name << " object " << n;
        EXPECT_EQ(opened.fetch(1).kind(), kindDictionary) << c.name;
        // The case with the unpaired last element leaves 10 unset, so there is nothing to fetch
        // there.
        if (entries[10].kind == kXrefInUse) {
            EXPECT_EQ(describe(opened.fetch(10)), "s:ten") << c.name;
        }
    }
}

TEST(XrefStream, Predictors)
{
    // The rows of objects 0 to 4 (4 bytes each), encoded as a writer would.
    struct Case {
        const char* name;
        const char* params;
        // Takes the rows one by one because the predictors work row by row, and a PNG row also
        // gets a filter byte in front.
        std::function<std::string(const std::vector<std::string>& rows)> encode;
    };
    // The first case has five rows and five filter types, so each type is used once. In the others
    // /Predictor does not always name the filter the rows use: 10 comes with Average rows, so the
    // byte at the head of each row has to decide. With 2 columns of 2 colours a row is still 4
    // bytes, but Sub then looks back 2 bytes instead of 1.
    const std::vector<Case> cases = {
        {"PNG, every filter type in turn", "/Predictor 12 /Columns 4",
         [](const std::vector<std::string>& rows) { return pngEncode(rows, 1, {0, 1, 2, 3, 4}); }},
        {"PNG Paeth rows", "/Predictor 15 /Columns 4",
         [](const std::vector<std::string>& rows) { return pngEncode(rows, 1, {4}); }},
        {"PNG Average rows", "/Predictor 10 /Columns 4",
         [](const std::vector<std::string>& rows) { return pngEncode(rows, 1, {3}); }},
        {"PNG Sub rows, 2 bytes per pixel", "/Predictor 11 /Columns 2 /Colors 2",
         [](const std::vector<std::string>& rows) { return pngEncode(rows, 2, {1}); }},
        {"TIFF", "/Predictor 2 /Columns 4",
         [](const std::vector<std::string>& rows) {
             std::string out;
             for (const std::string& r : rows) {
                 std::vector<uint32_t> values(r.begin(), r.end());
                 // A char may be signed, in which case the byte 255 of the free head arrives as
                 // 0xFFFFFFFF. The mask brings it back to 255 before differences are taken.
                 for (auto& v : values) v &= 0xFF;
                 // Differences are taken within one row and begin anew at the next; running them
                 // across rows would give data that a row-wise decoder cannot undo.
                 out += packBits(tiffDifferences(values, 1, 8), 8);
             }
             return out;
         }},
    };
    for (const Case& c : cases) {
        PdfBuilder pdf;
        addPages(pdf);
        const int64_t at = pdf.size();
        const std::string plain = standardRows(pdf, at);
        std::vector<std::string> rows;
        // The step of 4 is the row width of /W [1 2 1], and it has to agree with the bytes per row
        // that /Columns and /Colors state in each case.
        for (size_t i = 0; i < plain.size(); i += 4) rows.push_back(plain.substr(i, 4));
        // The writer applies the predictor first and compresses the result, so the reader has to
        // inflate first and undo the predictor after that.
        appendXrefStream(pdf, 4,
                         "/Type /XRef /Size 5 /Root 1 0 R /W [1 2 1] /Filter /FlateDecode /DecodeParms << "
                             + std::string(c.params) + " >>",
                         deflate(c.encode(rows)));
        OpenedPdf opened(pdf);
        expectPagesReadable(opened, c.name);
        EXPECT_EQ(opened.xref().entries()[4].offset, static_cast<uint32_t>(at)) << c.name;
    }
}

TEST(XrefStream, TheBuildersStreamsRead)
{
    for (const bool compress : {false, true}) {
        for (const int predictor : {0, 12}) {
            // The predictor is a parameter of the compression filter, so it has no place in an
            // uncompressed stream. Three of the four combinations remain.
            if (!compress && predictor) continue;
            PdfBuilder pdf;
            addPages(pdf);
            pdf.xrefStream(4, "/Root 1 0 R", compress, predictor);
            OpenedPdf opened(pdf);
            expectPagesReadable(opened, "compress " + std::to_string(compress) + " predictor " + std::to_string(predictor));
        }
    }
}

// The classic table names a second, hidden section through /XRefStm. The objects 10 and 11 live
// inside object stream 5 and can be described only there, since a table line has no form for a
// compressed object.
TEST(HybridFile, TheHiddenStreamAddsCompressedObjects)
{
    enum class Table { listsThemFree, omitsThem };
    for (const Table table : {Table::listsThemFree, Table::omitsThem}) {
        PdfBuilder pdf;
        addPages(pdf);
        pdf.objectStream(5, {{10, "(ten)"}, {11, "<< /Eleven true >>"}});
        const int64_t hidden = pdf.size();
        // A row of type 2 holds the number of the object stream and the index within it: {2, 5, 1}
        // is the second object of stream 5, which is object 11.
        appendXrefStream(pdf, 6, "/Type /XRef /Size 12 /W [1 2 1] /Index [10 2]",
                         encodeXrefRows({{2, 5, 0}, {2, 5, 1}}, 1, 2, 1), false);
        const char* f = "%010lld %05d %c\r\n";
        // "5 2" covers the object stream 5 and the hidden stream 6, both ordinary objects with
        // offsets. Without the entry for 5 the compressed objects could not be reached.
        std::string xref = "xref\n0 4\n" + lines(pdf, f) + "5 2\n" + row(f, pdf.offsetOf(5), 0, 'n') + row(f, hidden, 0, 'n');
        // These free lines hide 10 and 11 from a reader that knows tables only. A reader that
        // follows /XRefStm has to let the hidden entries replace them, although the table is in
        // the same section.
        if (table == Table::listsThemFree) xref += "10 2\n" + row(f, 0, 1, 'f') + row(f, 0, 1, 'f');
        const int64_t at = pdf.size();
        pdf.raw(xref + "trailer\n<< /Size 12 /Root 1 0 R /XRefStm " + std::to_string(hidden) + " >>\nstartxref\n"
                + std::to_string(at) + "\n%%EOF\n");

        OpenedPdf opened(pdf);
        const std::string name = table == Table::listsThemFree ? "listed free" : "not listed";
        expectPagesReadable(opened, name);
        // The result must be the same for both kinds of table: a free line and a missing line both
        // give way to the hidden stream.
        EXPECT_EQ(opened.xref().entries()[10].kind, kXrefCompressed) << name;
        EXPECT_EQ(describe(opened.fetch(10)), "s:ten") << name;
        const CPdfObject eleven = opened.fetch(11);
        ASSERT_EQ(eleven.kind(), kindDictionary) << name;
        EXPECT_TRUE(eleven.dictionary()->get("Eleven").boolean()) << name;
        // The hidden stream's dictionary is not the trailer.
        EXPECT_EQ(opened.xref().trailer().dictionary()->get("Type").kind(), kindNull) << name;
    }
}

// /XRefStm points at object 2, a plain dictionary without stream data. The failure has to stay
// local: the table's entries remain in force and the file opens.
TEST(HybridFile, ADamagedHiddenStreamLeavesTheTable)
{
    PdfBuilder pdf;
    addPages(pdf);
    const char* f = "%010lld %05d %c\r\n";
    const int64_t at = pdf.size();
    // 11 keeps the free row 10 inside the table.
    pdf.raw("xref\n0 4\n" + lines(pdf, f) + "10 2\n" + row(f, 0, 1, 'f') + row(f, pdf.offsetOf(2), 0, 'n') + "trailer\n<< /Size 11 /Root 1 0 R /XRefStm "
            + std::to_string(pdf.offsetOf(2)) + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    OpenedPdf opened(pdf);
    expectPagesReadable(opened, "damaged hidden stream");
    EXPECT_EQ(opened.xref().entries()[10].kind, kXrefFree);
    // The generation is the one from the table line, so the free entry was kept as read and not
    // reset while the hidden stream was tried.
    EXPECT_EQ(opened.xref().entries()[10].generation, 1);
}

TEST(XrefStream, AWrongOwnEntryIsReplacedByWhereTheStreamStands)
{
    // Writers exist that list a cross-reference stream's own entry at offset
    // 0 or at another object; the stream must still fetch.
    for (const int64_t wrong : {int64_t{0}, int64_t{-1}}) {
        PdfBuilder pdf;
        addPages(pdf);
        const int64_t at = pdf.size();
        const uint64_t stated = wrong == 0 ? 0 : static_cast<uint64_t>(pdf.offsetOf(2));
        appendXrefStream(pdf, 4, "/Type /XRef /Size 5 /Root 1 0 R /W [1 2 1]",
                         encodeXrefRows({{0, 0, 255},
                                         {1, static_cast<uint64_t>(pdf.offsetOf(1)), 0},
                                         {1, static_cast<uint64_t>(pdf.offsetOf(2)), 0},
                                         {1, static_cast<uint64_t>(pdf.offsetOf(3)), 0},
                                         {1, stated, 0}},
                                        1, 2, 1));
        OpenedPdf opened(pdf);
        EXPECT_EQ(opened.xref().entries()[4].offset, static_cast<uint32_t>(at));
        EXPECT_EQ(opened.fetch(4).kind(), kindStream);
        // In the second case entries 2 and 4 state the same offset. Correcting 4 must leave 2 as
        // it was.
        EXPECT_EQ(opened.fetch(2).kind(), kindDictionary);
    }
}

TEST(Fetch, MissingFreeAndMismatchedObjectsAreNull)
{
    PdfBuilder pdf;
    addPages(pdf);
    // The last argument is the generation, so the header of this object reads "5 1 obj".
    pdf.object(5, "(generation one)", 1);
    pdf.object(12, "(twelve)");
    const char* f = "%010lld %05d %c\r\n";
    const int64_t at = pdf.size();
    // The subsections jump from 3 to 5 and from 5 to 12, which leaves 4 among the slots nobody
    // wrote. "12 2" gives 12 and 13 the same offset, so 13 leads to a header that names 12. /Size
    // is 14 because the highest number is 13.
    pdf.raw("xref\n0 4\n" + lines(pdf, f) + "5 1\n" + row(f, pdf.offsetOf(5), 1, 'n') + "12 2\n"
            + row(f, pdf.offsetOf(12), 0, 'n') + row(f, pdf.offsetOf(12), 0, 'n') + "trailer\n<< /Size 14 /Root 1 0 R >>\n"
            + "startxref\n" + std::to_string(at) + "\n%%EOF\n");
    OpenedPdf opened(pdf);
    EXPECT_EQ(describe(opened.fetch(5, 1)), "s:generation one");
    EXPECT_EQ(describe(opened.fetch(12)), "s:twelve");
    // A request succeeds only if the entry is in use and the number and generation agree. Each
    // pair breaks one of these; {1, 1} asks for an object that exists, with a generation it does
    // not have.
    const std::vector<std::pair<int, int>> nulls = {
        {0, 0}, {0, 65535}, // the free head
        {4, 0},             // a slot no section wrote
        {5, 0},             // a wrong generation
        {13, 0},            // object 12's header at object 13's offset
        {1, 1},
    };
    for (const auto& [number, generation] : nulls) {
        EXPECT_EQ(opened.fetch(number, generation).kind(), kindNull) << number << " " << generation;
    }
}

TEST(Fetch, NumbersOutsideTheTableReadAsNull)
{
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "<< /Far 99 0 R /Near [3 0 R 99 0 R] >>");
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    // Numbers start at 0, so the entry count is itself the first number outside the table, the
    // nearest value at which a bounds check could be off by one.
    const int32_t size = static_cast<int32_t>(opened.xref().entries().size());
    EXPECT_EQ(opened.fetch(size).kind(), kindNull);
    EXPECT_EQ(opened.fetch(-1).kind(), kindNull);
    EXPECT_EQ(opened.xref().fetchObject(size, 3).kind(), kindNull);
    EXPECT_FALSE(opened.xref().fetchRawObject(size, 0).has_value());
    EXPECT_FALSE(opened.xref().fetchRawObject(-1, 0).has_value());
    // And so through resolving.
    const CPdfObject four = opened.fetch(4);
    ASSERT_EQ(four.kind(), kindDictionary);
    EXPECT_EQ(four.dictionary()->get("Far").kind(), kindNull);
    // The reference itself is still in the dictionary; null is only what it resolves to.
    EXPECT_EQ(four.dictionary()->getUnresolved("Far").kind(), kindReference);
    const CPdfObject near = four.dictionary()->get("Near");
    // Elements of an array resolve one by one, so the good reference next to the dangling one
    // still gives its object.
    EXPECT_EQ(near.array()->get(0).kind(), kindDictionary);
    EXPECT_EQ(near.array()->get(1).kind(), kindNull);
    // fetchRawObject serves compressed objects only.
    EXPECT_FALSE(opened.xref().fetchRawObject(1, 0).has_value());
    // Checked last, after all the fetches above, so that any of them setting off a rebuild would
    // show.
    EXPECT_FALSE(opened.xref().rebuilt()) << "the page tree names nothing past the table";
}

// The length of a stream may be a reference, so parsing one object can require another. Object 4
// is the regular case, where 5 is the length of "HELLO"; the others lead to something that is no
// usable number.
TEST(Fetch, IndirectLength)
{
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "<< /Length 5 0 R >>\nstream\nHELLO\nendstream");
    pdf.object(5, "5");
    // To get its length, object 6 would have to be parsed, which again asks for its length. The
    // lookup has to notice this and give up instead of recursing.
    pdf.object(6, "<< /Length 6 0 R >>\nstream\nHELLO\nendstream");   // names itself
    pdf.object(7, "<< /Length 8 0 R >>\nstream\nHELLO\nendstream");   // names a string
    pdf.object(8, "(5)");
    pdf.object(9, "<< /Length 99 0 R >>\nstream\nHELLO\nendstream");  // beyond the table
    pdf.object(10, "<< /Length 0 0 R >>\nstream\nHELLO\nendstream");  // the free head
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    // A /Length that gives no number: the data ends at its "endstream".
    for (const int n : {4, 6, 7, 9, 10}) EXPECT_EQ(readAll(opened.fetch(n)), "HELLO") << n;
}

// locateStream gives a position in the file and does not decode: the bytes found are compared with
// the deflated ones, not with "some content".
TEST(Fetch, LocateStreamFindsTheRawData)
{
    PdfBuilder pdf;
    addPages(pdf);
    const std::string packed = deflate("some content");
    pdf.stream(4, "/Filter /FlateDecode", packed);
    // The stated 3 would end the data at "HEL", where no "endstream" follows, so the length has to
    // be found by searching.
    pdf.object(5, "<< /Length 3 >>\nstream\nHELLO\nendstream");
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    const auto found = opened.xref().locateStream(4, 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->length, static_cast<int64_t>(packed.size()));
    // The start counts from the beginning of the file, so it can index the builder's bytes
    // directly.
    EXPECT_EQ(pdf.bytes().substr(static_cast<size_t>(found->start), packed.size()), packed);
    EXPECT_TRUE(found->dictionary.dictionary()->get("Filter").isName("FlateDecode"));
    EXPECT_FALSE(opened.xref().locateStream(1, 0).has_value());  // not a stream
    EXPECT_FALSE(opened.xref().locateStream(4, 1).has_value());  // wrong generation
    // A /Length short of "endstream": the data runs to it.
    const auto longer = opened.xref().locateStream(5, 0);
    ASSERT_TRUE(longer.has_value());
    // The newline in front of "endstream" belongs to the keyword and not to the data, so the
    // length is 5 and not 6.
    EXPECT_EQ(pdf.bytes().substr(static_cast<size_t>(longer->start), static_cast<size_t>(longer->length)), "HELLO");
    EXPECT_FALSE(opened.xref().locateStream(99, 0).has_value());
}

TEST(Messages, EveryFailureOfOpening)
{
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    const char* f = "%010lld %05d %c\r\n";
    auto table = [&](const PdfBuilder& p) { return "xref\n0 4\n" + lines(p, f); };
    // Works on a copy, so `good` can serve for every case. It replaces the last occurrence, which
    // for "startxref" is the only one and for " n\r\n" is the line of object 3. The text must
    // occur: otherwise rfind returns npos and replace throws out_of_range.
    auto replaced = [](std::string bytes, std::string_view from, std::string_view to) {
        bytes.replace(bytes.rfind(from), from.size(), to);
        return bytes;
    };
    // The classic file all table cases start from. Cases that put in another startxref end it with
    // " %", which turns the old number behind it into a comment: the text reads "0 %" followed by
    // the former offset.
    const std::string good = classicFile(table);
    const std::string xs = "/Type /XRef /Root 1 0 R ";
    // The rows are captured by value because the returned function runs after this call has ended.
    // The builder and the offset are ignored: these rows are broken on purpose and refer to no
    // real object.
    auto rowsOf = [](std::vector<XrefRow> rows, int w1) {
        return [rows, w1](const PdfBuilder&, int64_t) { return encodeXrefRows(rows, 1, w1, 1); };
    };

    // Several cases rest on sums. /Size 6 asks for 6 * 4 = 24 bytes where the standard rows give
    // 20, and substr(0, 19) takes away one byte of those. "0 5" makes the reader look for a fifth
    // line where "trailer" stands. 8388607 + 4 and 8388600 + 100 pass the limit only through the
    // sum, so checking the first number alone would not catch them. "/Length 20" can be replaced
    // because five rows of 4 bytes are 20.
    const std::vector<Case> cases = {
        {"no startxref", replaced(good, "startxref", "startxrex"), "PDF file was damaged"},
        {"startxref 0", replaced(good, "startxref\n", "startxref\n0 %"), "PDF file was damaged"},
        {"startxref negative", replaced(good, "startxref\n", "startxref\n-"), "PDF file was damaged"},
        {"startxref without a number", replaced(good, "startxref\n", "startxref\nx"), "PDF file was damaged"},
        {"startxref before the last 1023 bytes", good + std::string(1100, ' '), "PDF file was damaged"},
        {"no /Root", classicFile(table, "/Size 4"), "PDF file was damaged"},
        {"a direct /Root", classicFile(table, "/Size 4 /Root << /Type /Catalog >>"), "PDF file was damaged"},
        {"an integer /Root", classicFile(table, "/Size 4 /Root 1"), "PDF file was damaged"},
        {"no /Root in a stream's dictionary", xrefStreamFile("/Type /XRef /Size 5 /W [1 2 1]"), "PDF file was damaged"},
        {"/Encrypt reference to no object", classicFile(table, "/Size 4 /Root 1 0 R /Encrypt 9 0 R"),
         "PDF file is encrypted and its encryption dictionary is damaged"},
        {"/Encrypt dictionary of no version", classicFile(table, "/Size 4 /Root 1 0 R /Encrypt << /Filter /Standard >>"),
         "PDF file is encrypted with the standard handler's version 0, revision 0, which this program cannot open"},
        {"/Encrypt in a stream's dictionary, of no handler", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Encrypt << >>"),
         "PDF file is encrypted with a security handler of no name, which this program cannot open; it opens files "
         "protected by passwords (the standard handler)"},
        {"startxref at a keyword", replaced(good, "startxref\n", "startxref\n" + std::to_string(good.find("trailer")) + " %"),
         "Couldn't parse an xref"},
        {"startxref past the end", replaced(good, "startxref\n", "startxref\n99999 %"), "Couldn't parse an xref"},
        {"startxref beyond 32 bits", replaced(good, "startxref\n", "startxref\n99999999999999 %"), "Couldn't parse an xref"},
        {"/Prev past the end", classicFile(table, "/Size 4 /Root 1 0 R /Prev 99999"), "Couldn't parse an xref"},
        {"/Prev negative", classicFile(table, "/Size 4 /Root 1 0 R /Prev -5"), "Couldn't parse an xref"},
        {"startxref at a plain object", replaced(good, "startxref\n", "startxref\n" + std::to_string(good.find("1 0 obj")) + " %"),
         "Couldn't parse an xref stream"},
        {"number without generation", replaced(xrefStreamFile(xs + "/Size 5 /W [1 2 1]"), "4 0 obj", "4 x obj"),
         "Couldn't parse an xref stream"},
        {"no keyword obj", replaced(xrefStreamFile(xs + "/Size 5 /W [1 2 1]"), "4 0 obj", "4 0 abc"),
         "Couldn't parse an xref stream"},
        {"an indirect /Length", replaced(xrefStreamFile(xs + "/Size 5 /W [1 2 1]"), "/Length 20", "/Length 2 0 R"),
         "Couldn't parse an xref stream"},
        {"a filter that cannot be decoded", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Filter /DCTDecode"),
         "Couldn't parse an xref stream"},
        {"a line not ending in n or f", replaced(good, " n\r\n", " x\r\n"), "Couldn't parse an xref table"},
        {"a subsection header that is no number", replaced(good, "xref\n0 4", "xref\n0 four"), "Couldn't parse an xref table"},
        {"a negative count", replaced(good, "xref\n0 4", "xref\n0 -4"), "Couldn't parse an xref table"},
        {"a negative first number", replaced(good, "xref\n0 4", "xref\n-1 4"), "Couldn't parse an xref table"},
        {"first + count beyond the limit", replaced(good, "xref\n0 4", "xref\n8388607 4"), "Couldn't parse an xref table"},
        {"a count beyond 32 bits", replaced(good, "xref\n0 4", "xref\n0 99999999999"), "Couldn't parse an xref table"},
        {"no trailer", replaced(good, "trailer", "\n"), "Couldn't parse an xref table"},
        {"a line cut short", replaced(good, "0 4\n", "0 5\n"), "Couldn't parse an xref table"},
        {"trailer array", replaced(good, "trailer\n<<", "trailer\n[ <<"), "Trailer dictionary is wrong type"},
        {"trailer integer", replaced(good, "trailer\n<<", "trailer\n5 <<"), "Trailer dictionary is wrong type"},
        {"no /Size", xrefStreamFile(xs + "/W [1 2 1]"), "Size of xref Stream is wrong type"},
        {"/Size a string", xrefStreamFile(xs + "/Size (5) /W [1 2 1]"), "Size of xref Stream is wrong type"},
        {"/Size indirect", xrefStreamFile(xs + "/Size 2 0 R /W [1 2 1]"), "Size of xref Stream is wrong type"},
        {"/Size negative", xrefStreamFile(xs + "/Size -1 /W [1 2 1]"), "Size of xref Stream is wrong type"},
        {"/Size beyond the limit", xrefStreamFile(xs + "/Size 8388609 /W [1 2 1]"), "Size of xref Stream is wrong type"},
        {"/Size beyond 32 bits", xrefStreamFile(xs + "/Size 99999999999 /W [1 2 1]"), "Size of xref Stream is wrong type"},
        {"/W not an array", xrefStreamFile(xs + "/Size 5 /W 4"), "W item of xref Stream is wrong type"},
        {"no /W", xrefStreamFile(xs + "/Size 5"), "W item of xref Stream is wrong type"},
        {"/W with a string", xrefStreamFile(xs + "/Size 5 /W [1 (2) 1]"), "W item of xref Stream is wrong type"},
        {"/W with a real", xrefStreamFile(xs + "/Size 5 /W [1 2 1.0]"), "W item of xref Stream is wrong type"},
        {"/W field wider than any number", xrefStreamFile(xs + "/Size 5 /W [1 2000000000 1]"),
         "W item of xref Stream is wrong type"},
        {"/W of two", xrefStreamFile(xs + "/Size 5 /W [1 2]"), "W item of xref Stream is wrong length"},
        {"/W empty", xrefStreamFile(xs + "/Size 5 /W []"), "W item of xref Stream is wrong length"},
        {"/Index with a string", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Index [0 (5)]"),
         "Index item of xref Stream is wrong type"},
        {"/Index with a name", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Index [/A 5]"),
         "Index item of xref Stream is wrong type"},
        {"/Index first negative", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Index [-1 5]"),
         "Index item of xref Stream is wrong type"},
        {"/Index count negative", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Index [0 -5]"),
         "Index item of xref Stream is wrong type"},
        {"/Index beyond the limit", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Index [8388600 100]"),
         "Index item of xref Stream is wrong type"},
        {"/Index count of 2^31 - 1", xrefStreamFile(xs + "/Size 5 /W [1 2 1] /Index [0 2147483647]"),
         "Index item of xref Stream is wrong type"},
        {"data one row short", xrefStreamFile(xs + "/Size 6 /W [1 2 1]"), "Unexpected EOF while reading xref stream section"},
        {"data one byte short",
         xrefStreamFile(xs + "/Size 5 /W [1 2 1]",
                        [](const PdfBuilder& p, int64_t at) { return standardRows(p, at).substr(0, 19); }),
         "Unexpected EOF while reading xref stream section"},
        {"entry type 3", xrefStreamFile(xs + "/Size 5 /W [1 2 1]", rowsOf({{0, 0, 0}, {3, 0, 0}}, 2)),
         "Wrong type of xref entry while reading xref stream section"},
        {"entry type 255", xrefStreamFile(xs + "/Size 2 /W [1 2 1]", rowsOf({{0, 0, 0}, {255, 0, 0}}, 2)),
         "Wrong type of xref entry while reading xref stream section"},
    };
    // The fixtures must differ from the good file only where the case says.
    EXPECT_EQ(openMessage(good), "");
    EXPECT_EQ(openMessage(xrefStreamFile(xs + "/Size 5 /W [1 2 1]")), "");
    // Each of these files still holds its objects and its catalog: what its
    // cross-reference data lost is rebuilt from them, and only encryption is
    // still refused.
    for (const Case& c : cases) {
        // The opening words of the message choose the expected outcome. A case that starts with
        // them must fail with exactly its text; any other must open, which openMessage reports as
        // an empty string.
        const bool encrypted = std::string_view(c.message).starts_with("PDF file is encrypted");
        EXPECT_EQ(openMessage(c.file), encrypted ? c.message : "") << c.name;
    }
}

TEST(Messages, CannotOpenFile)
{
    TempDir dir;
    // A missing path and a directory are separate cases, because on POSIX systems a directory can
    // be opened for reading and fails only when it is read. Both must end in the same message.
    for (const std::string& path : {dir.file("missing.pdf"), dir.path().string()}) {
        // A new document for each path, so the check of opened() below cannot be influenced by the
        // attempt before.
        CPdfDocument doc;
        try {
            doc.open(path);
            // Reached only if open returns normally. The failure is not fatal, so the other path
            // is still tried.
            ADD_FAILURE() << "no exception for " << path;
        } catch (const CPdfException& e) {
            EXPECT_EQ(e.message(), "Can't open file") << path;
        }
        // A failed open must leave the document in the state it had before, not half opened.
        EXPECT_FALSE(doc.opened());
    }
}
