// Composite values and stream objects built by the parser.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Gives the first value in the bytes and ignores whatever follows it. The parser is a local, gone
// by the time the caller looks at the result; the tests that read stream data or the next value
// keep a BytesParser of their own.
CPdfObject parseOne(std::string_view bytes)
{
    BytesParser in(bytes);
    return in.next();
}

// Asks has() first because a missing key reads as null and could not be told from a key written
// with the value null. The value is taken unresolved, so a reference is described as "5 0 R" and
// not as its target. The object passed in must be a dictionary.
std::string entry(const CPdfObject& dict, std::string_view key)
{
    return dict.dictionary()->has(key) ? describe(dict.dictionary()->getUnresolved(key)) : "absent";
}

} // namespace

TEST(Parser, Dictionaries)
{
    struct Case {
        const char* input;
        // Keys that are not listed go unchecked, so a key that must be missing needs its own
        // "absent" row.
        std::vector<std::pair<const char*, const char*>> entries;  // key, described value or "absent"
    };
    const std::vector<Case> cases = {
        {"<< /A 1 /A 2 >>", {{"A", "i:1"}}},                                    // the first key wins
        {"<< /A 1 2 /B 3 >>", {{"A", "i:1"}, {"B", "i:3"}}},                  // a non-name in key position is skipped
        {"<< 1 0 R /K 2 >>", {{"K", "i:2"}}},
        {"<< /A ) /B 3 >>", {{"A", "absent"}, {"B", "i:3"}}},                 // a key whose value is an error is dropped
        {"<< /A } /B } /C 4 >>", {{"A", "absent"}, {"B", "absent"}, {"C", "i:4"}}},
        {"<< /A >> /B 3 >>", {{"A", "k:>>"}, {"B", "i:3"}}},                  // ">>" as a value does not end it
        {"<< /A [1 (x) /N] /D 5 0 R /E null >>", {{"A", "[i:1 s:x /N]"}, {"D", "5 0 R"}, {"E", "null"}}},
        {"<</A<</B 1>>/C(x)>>", {{"A", "dict"}, {"C", "s:x"}}},
        {"<< /A#20B 1 >>", {{"A B", "i:1"}}},
        {"<< /A 1 /B", {{"A", "i:1"}, {"B", "absent"}}},                      // the input ends inside
        {"<< /A 1", {{"A", "i:1"}}},
    };
    for (const Case& c : cases) {
        const CPdfObject dict = parseOne(c.input);
        // Has to be fatal: entry() goes straight through dictionary(), which needs a value of this
        // kind.
        ASSERT_EQ(dict.kind(), kindDictionary) << c.input;
        for (const auto& [key, value] : c.entries) EXPECT_EQ(entry(dict, key), value) << c.input << " key " << key;
    }
}

TEST(Parser, DictionaryLookups)
{
    const CPdfObject dict = parseOne("<< /Ref 4 0 R /Null null >>");
    // A missing key reads like the keyword null; without a cross-reference
    // reader get() leaves a reference as it is.
    EXPECT_EQ(dict.dictionary()->get("Missing").kind(), kindNull);
    EXPECT_EQ(dict.dictionary()->get("Null").kind(), kindNull);
    EXPECT_EQ(describe(dict.dictionary()->get("Ref")), "4 0 R");
    EXPECT_EQ(describe(dict.dictionary()->getUnresolved("Ref")), "4 0 R");
}

TEST(Parser, ArraysAndWhatFollows)
{
    // The trailing 9 shows that the parser took exactly the array, closing bracket included, and
    // nothing after it.
    EXPECT_EQ(parseAll("[1 2 0 R (a) [/N] <<>> null] 9"), "[i:1 2 0 R s:a [/N] dict null] | i:9");
    // A dictionary drops the key of an erroneous value, but an array keeps the error in place, so
    // the 2 stays at index 2.
    EXPECT_EQ(parseAll("[1 ) 2]"), "[i:1 error i:2]");  // errors stay as elements
    EXPECT_EQ(parseAll("[1 [2"), "[i:1 [i:2]]");      // the input ends inside: what was read
    EXPECT_EQ(parseAll("<< /A 1 >> 9"), "dict | i:9");
}

TEST(Parser, NestingBeyondTheBoundIsAnErrorWithoutExhaustingTheStack)
{
    constexpr int kDeep = 100000;
    // In the dictionary form each level is the value of the /A before it, so the levels nest just
    // as the brackets do.
    const std::vector<std::pair<std::string, std::string>> brackets = {{"[", "]"}, {"<< /A ", " >>"}};
    for (const auto& [open, close] : brackets) {
        std::string deep;
        for (int i = 0; i < kDeep; ++i) deep += open;
        for (int i = 0; i < kDeep; ++i) deep += close;
        BytesParser in(deep + " 7");
        EXPECT_EQ(in.next().kind(), kindError) << open;
        // If the parser gave up at the bound and left the rest of the input, this call would meet
        // leftover brackets instead of the 7.
        EXPECT_EQ(describe(in.next()), "i:7") << open << ": the whole deep value is consumed";

        // With no closing brackets, skipping the rest of the value can end only at the end of the
        // input, and the result must still be an error.
        std::string unclosed;
        for (int i = 0; i < kDeep; ++i) unclosed += open;
        EXPECT_EQ(parseOne(unclosed).kind(), kindError) << open;
    }
    // Depths real files use read normally.
    std::string fine;
    for (int i = 0; i < 100; ++i) fine += "[";
    fine += "1";
    for (int i = 0; i < 100; ++i) fine += "]";
    // Each turn of the loop below peels off one array, so after 100 turns the innermost 1 is left.
    CPdfObject value = parseOne(fine);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(value.kind(), kindArray) << "level " << i;
        // The element gets an object of its own before value, which holds the array it came from,
        // is overwritten.
        const CPdfObject inner = value.array()->element(0);
        value = inner;
    }
    EXPECT_EQ(describe(value), "i:1");
}

TEST(Parser, StreamsDelimitedByLength)
{
    struct Case {
        const char* name;
        std::string input;
        std::string data;  // what the stream reads
    };
    // Data starts after the line end that follows the keyword and runs for /Length bytes; white
    // space and comments before "endstream" are skipped. With /Length 6 the CR after HELLO counts
    // as data and just the LF is skipped. "endstream HELL" is 9 + 1 + 4 = 14 bytes, so a parser
    // that searched for the keyword would give an empty stream there.
    const std::vector<Case> cases = {
        {"LF", "<< /Length 5 >> stream\nHELLO\nendstream", "HELLO"},
        {"CR LF", "<< /Length 5 >> stream\r\nHELLO\r\nendstream", "HELLO"},
        {"CR", "<< /Length 5 >> stream\rHELLO\rendstream", "HELLO"},
        {"spaces after stream", "<< /Length 5 >> stream   \nHELLO\nendstream", "HELLO"},
        {"length takes part of the line end", "<< /Length 6 >> stream\r\nHELLO\r\nendstream", "HELLO\r"},
        {"comment before endstream", "<< /Length 5 >> stream\nHELLO\n% note\nendstream", "HELLO"},
        {"data that holds endstream", "<< /Length 14 >> stream\nendstream HELL\nendstream", "endstream HELL"},
        {"empty", "<< /Length 0 >> stream\n\nendstream", ""},
        {"DecodeParms without a filter", "<< /Length 5 /DecodeParms << /Predictor 12 >> >> stream\nHELLO\nendstream",
         "HELLO"},
    };
    for (const Case& c : cases) {
        BytesParser in(c.input + " 7");
        const CPdfObject value = in.next();
        ASSERT_EQ(value.kind(), kindStream) << c.name;
        EXPECT_EQ(escapeBytes(readAll(value)), escapeBytes(c.data)) << c.name;
        // Runs after the data has been read to its end, so it also shows that reading the stream
        // does not move the parser from its place.
        EXPECT_EQ(describe(in.next()), "i:7") << c.name << ": the parser stands after endstream";
    }
}

TEST(Parser, StreamsThatCannotBeMade)
{
    struct Case {
        const char* name;
        std::string dict;
        // "k:>>" is the dictionary's own closing token, which comes out as a keyword after the
        // error. "i:7" means the parser got past "endstream", which it can do because those cases
        // all have a usable /Length of 5.
        const char* next;  // what the next value is
    };
    // No usable /Length: the input stays at the data; a filter that cannot
    // be decoded: the stream is skipped all the same.
    const std::vector<Case> cases = {
        {"no Length", "<< >>", "k:>>"},
        {"Length not an integer", "<< /Length (5) >>", "k:>>"},
        {"negative Length", "<< /Length -5 >>", "k:>>"},
        {"indirect Length without a cross-reference reader", "<< /Length 9 0 R >>", "k:>>"},
        {"real Length", "<< /Length 5.0 >>", "k:>>"},
        {"unknown filter", "<< /Length 5 /Filter /DCTDecode >>", "i:7"},
        {"a chain with a filter that cannot be decoded", "<< /Length 5 /Filter [/FlateDecode /DCTDecode] >>", "i:7"},
        {"a chain of nine filters", "<< /Length 5 /Filter [/AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx] >>", "i:7"},
        {"filter not a name", "<< /Length 5 /Filter (FlateDecode) >>", "i:7"},
        {"filter array of a non-name", "<< /Length 5 /Filter [1] >>", "i:7"},
    };
    for (const Case& c : cases) {
        BytesParser in(c.dict + " stream\nHELLO\nendstream 7");
        // These failures are reported as an error value; a missing "endstream" throws instead, as
        // the next test shows.
        EXPECT_EQ(in.next().kind(), kindError) << c.name;
        EXPECT_EQ(describe(in.next()), c.next) << c.name;
    }
}

TEST(Parser, MissingEndstream)
{
    // /Length 3 leaves "LO" where the keyword should stand. /Length 9 covers "HELLO", the line
    // feed and "end", which leaves "stream". In the last input the wrong length matters more than
    // the filter: it throws, where a right length would give an error value.
    const std::vector<std::string> inputs = {
        "<< /Length 3 >> stream\nHELLO\nendstream",      // stops inside the data
        "<< /Length 9 >> stream\nHELLO\nendstream",      // runs into the keyword
        "<< /Length 5 >> stream\nHELLO\n",               // no keyword at all
        "<< /Length 999 >> stream\nHELLO\nendstream",    // past the end of the file
        "<< /Length 3 /Filter /DCTDecode >> stream\nHELLO\nendstream",
    };
    for (const std::string& input : inputs) {
        BytesParser in(input);
        try {
            in.next();
            // Records the failure without ending the test, so the remaining inputs still run.
            ADD_FAILURE() << "no exception for " << escapeBytes(input);
        } catch (const CPdfException& e) {
            EXPECT_EQ(e.message(), "Missing 'endstream'") << escapeBytes(input);
        }
    }
}

namespace {

// Writes a stream object whose /Length is the true size of the data, so the data may hold any
// bytes, zeros and "endstream" included. The line feeds around the data are not counted. The
// entries should not hold a /Length, since the first of two equal keys wins.
std::string streamObject(std::string_view entries, std::string_view data)
{
    return "<< " + std::string(entries) + " /Length " + std::to_string(data.size()) + " >> stream\n"
        + std::string(data) + "\nendstream";
}

} // namespace

TEST(Parser, FlateFilters)
{
    const std::string text = "Flate data, long enough to compress: " + std::string(3000, 'x') + " end";
    const std::string packed = deflate(text);
    struct Case {
        const char* entries;
        std::string data;
        std::string expected;
    };
    // In the predictor cases a row is one filter byte and four data bytes. The first row, 02 01 02
    // 03 04, adds the row above, which is all zero, and stays 1 2 3 4; the second adds that row to
    // 1 1 1 1 and gives 2 3 4 5. In the /DP case the row's filter byte is 1, so each byte adds its
    // left neighbour: 1 2 3 4.
    const std::vector<Case> cases = {
        {"/Filter /FlateDecode", packed, text},
        {"/Filter /Fl", packed, text},
        {"/F /FlateDecode", packed, text},
        {"/Filter [/FlateDecode]", packed, text},
        {"/Filter [/FlateDecode] /DecodeParms [null]", packed, text},
        // A predictor given for a one-filter array applies.
        {"/Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 4 >>]",
         deflate(std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10)),
         std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
        {"/DP << /Predictor 12 /Columns 4 >> /Filter /FlateDecode", deflate(std::string("\x01\x01\x01\x01\x01", 5)),
         std::string("\x01\x02\x03\x04", 4)},
        // Data that is not zlib-wrapped reads as empty.
        {"/Filter /FlateDecode", "not zlib at all", ""},
        {"/Filter /FlateDecode", "", ""},
    };
    for (const Case& c : cases) {
        BytesParser in(streamObject(c.entries, c.data));
        const CPdfObject value = in.next();
        ASSERT_EQ(value.kind(), kindStream) << c.entries;
        EXPECT_EQ(escapeBytes(readAll(value)), escapeBytes(c.expected)) << c.entries;
    }

    // Damaged data: the bytes inflated before the damage, then the end.
    for (const size_t keep : {packed.size() / 2, packed.size() - 4}) {
        // The second length cuts off just the four checksum bytes that end zlib data. /Length is
        // that of the shortened data, so the parser still finds "endstream" and the damage shows
        // only while inflating.
        BytesParser in(streamObject("/Filter /FlateDecode", packed.substr(0, keep)));
        const std::string got = readAll(in.next());
        // Only a matching beginning is required; how many bytes arrive before the cut is left
        // open.
        EXPECT_EQ(got, text.substr(0, got.size())) << "kept " << keep;
    }
    std::string corrupt = packed;
    // The exclusive or flips four bits, so the byte differs whatever its value was.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    BytesParser damaged(streamObject("/Filter /FlateDecode", corrupt));
    // A changed byte can inflate to other data, so the content is not compared; the test asks that
    // reading ends and the output stays within a small margin of the original size.
    EXPECT_LE(readAll(damaged.next()).size(), text.size() + 64);
}

TEST(Parser, RawModeLeavesFiltersAlone)
{
    const std::string packed = deflate("abc");
    // In the default mode /DCTDecode would make this an error value. In raw mode the filter is not
    // applied, so it does not matter that the data is really deflated.
    BytesParser in("<< /Filter /DCTDecode /Length " + std::to_string(packed.size()) + " >> stream\n" + packed
                       + "\nendstream",
                   CPdfParser::StreamMode::raw);
    const CPdfObject value = in.next();
    ASSERT_EQ(value.kind(), kindStream);
    EXPECT_EQ(readAll(value), packed);
}

TEST(Parser, PeekThenReadGivesTheSameByte)
{
    // The last input holds two rows of a filter byte and two data bytes. Type 0 copies "AB"; type
    // 2 adds 1 and 1 to the row above and gives "BC". The literal is split after \x00 because A
    // and B are hex digits and would join the escape, and the explicit size keeps the leading zero
    // byte from ending the string.
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {streamObject("", "ABCD"), "ABCD"},
        {streamObject("/Filter /FlateDecode", deflate("ABCD")), "ABCD"},
        {streamObject("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >>",
                      deflate(std::string("\x00" "AB\x02\x01\x01", 6))),
         "ABBC"},
    };
    for (const auto& [input, expected] : inputs) {
        BytesParser in(input);
        const CPdfObject value = in.next();
        ASSERT_EQ(value.kind(), kindStream) << escapeBytes(input);
        CPdfStream& stream = *value.stream();
        std::string got;
        for (;;) {
            const int peeked = stream.peekByte();
            // A second peek must give the same byte, which shows that peeking does not advance the
            // stream.
            ASSERT_EQ(peeked, stream.peekByte());
            const int read = stream.readByte();
            ASSERT_EQ(peeked, read);
            // Tested after the comparisons, so peek and read must agree on the end as well.
            if (read == CPdfStream::kEnd) break;
            got.push_back(static_cast<char>(read));
        }
        EXPECT_EQ(got, expected) << escapeBytes(input);
    }
}

TEST(Parser, GetRawCharOnlyOnDecodingStreams)
{
    BytesParser in("<< /Length 1 >> stream\nA\nendstream");
    const CPdfObject value = in.next();
    ASSERT_EQ(value.kind(), kindStream);
    try {
        // The stream has no filter, so this call must throw; the line after it is reached only if
        // it returns.
        value.stream()->getRawChar();
        ADD_FAILURE() << "no exception";
    } catch (const CPdfException& e) {
        EXPECT_EQ(e.message(), "Internal: called getRawChar() on non-predictor stream");
    }
}

// Objects fetched while another is parsed (a stream's /Length, met deep
// inside arrays) nest on the same stack: the bound holds for them together,
// so a chain of them cannot exhaust it.
TEST(Parser, NestingBoundCountsNestedFetchesToo)
{
    constexpr int kDepth = 200;  // within the bound for one parse, beyond it for two
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Object n holds 200 arrays around a stream whose /Length is object n + 1. Parsing 10
    // therefore needs 11 while 200 levels are open, 11 needs 12 in turn, and so on up to 50.
    for (int n = 10; n < 50; ++n) {
        const std::string open(kDepth, '['), close(kDepth, ']');
        pdf.object(n, open + "<< /Length " + std::to_string(n + 1) + " 0 R >>\nstream\nx\nendstream" + close);
    }
    // Ends the chain with a plain integer, the true length of the one-byte data "x".
    pdf.object(50, "1");
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    // Object 49 needs only the integer in 50, so no second set of 200 levels is opened.
    EXPECT_EQ(opened.fetch(49).kind(), kindArray) << "one level of fetch reads normally";
    // Forty levels of 200 would be 8,000 frames of the parser: the fetch two
    // levels down reads as damage, and the outer object comes back whole.
    EXPECT_EQ(opened.fetch(10).kind(), kindArray);
}
