// PNG and TIFF predictors behind FlateDecode. The test data is made here the
// way a writer makes it, and some rows are checked against known answers.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// What a FlateDecode stream with these decode parameters gives for data
// (before compression).
std::string decode(std::string_view params, std::string_view data)
{
    const std::string packed = deflate(data);
    BytesParser in("<< /Filter /FlateDecode /DecodeParms << " + std::string(params) + " >> /Length "
                   + std::to_string(packed.size()) + " >> stream\n" + packed + "\nendstream");
    const CPdfObject value = in.next();
    EXPECT_EQ(value.kind(), kindStream) << params;
    return readAll(value);
}

// Rows of pseudo-random bytes, so every predictor has work to do.
std::vector<std::string> sampleRows(size_t rowBytes, size_t count)
{
    std::vector<std::string> rows(count, std::string(rowBytes, '\0'));
    uint32_t state = 12345;
    for (auto& row : rows) {
        for (auto& byte : row) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 24);
        }
    }
    return rows;
}

std::string joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (const auto& row : rows) out += row;
    return out;
}

} // namespace

TEST(Predictor, KnownAnswers)
{
    struct Case {
        const char* params;
        std::string data;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        // Up: the second row adds the first.
        {"/Predictor 12 /Columns 4", std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10),
         std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
        // Sub: each byte adds the one to its left; the left of the first is 0.
        {"/Predictor 11 /Columns 4", std::string("\x01\x01\x01\x01\x01", 5), std::string("\x01\x02\x03\x04", 4)},
        // Average, rounded down: (left + up) / 2.
        {"/Predictor 13 /Columns 2", std::string("\x00\x03\x05\x03\x02\x02", 6), std::string("\x03\x05\x03\x06", 4)},
        // Paeth over a zero row repeats the row above.
        {"/Predictor 14 /Columns 4", std::string("\x00\x01\x02\x03\x04\x04\x00\x00\x00\x00", 10),
         std::string("\x01\x02\x03\x04\x01\x02\x03\x04", 8)},
        // Paeth ties: up wins over upLeft (left 11, up 8, upLeft 10).
        {"/Predictor 14 /Columns 2", std::string("\x00\x0a\x08\x04\x01\x00", 6), std::string("\x0a\x08\x0b\x08", 4)},
        // Sub with four bytes per pixel looks four bytes back.
        {"/Predictor 12 /Columns 2 /Colors 4", std::string("\x01\x01\x02\x03\x04\x01\x01\x01\x01\x01", 10),
         std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
        // Each row names its own filter; a filter type above 4 copies the row.
        {"/Predictor 10 /Columns 2", std::string("\x01\x05\x01\x09\x07\x07", 6), std::string("\x05\x06\x07\x07", 4)},
        // TIFF, 8-bit, 1 colour: running sums within a row only.
        {"/Predictor 2 /Columns 3", std::string("\x01\x01\x01\x05\x01\x01", 6), std::string("\x01\x02\x03\x05\x06\x07", 6)},
        // TIFF, 4-bit: 1 1 1 1 becomes 1 2 3 4.
        {"/Predictor 2 /Columns 4 /BitsPerComponent 4", "\x11\x11", "\x12\x34"},
        // TIFF, 1-bit: a single set bit carries to the row's end.
        {"/Predictor 2 /Columns 8 /BitsPerComponent 1", "\x80", "\xFF"},
        // TIFF, 8-bit, 2 colours: each colour sums on its own.
        {"/Predictor 2 /Columns 2 /Colors 2", std::string("\x01\x10\x01\x10", 4), std::string("\x01\x10\x02\x20", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeBytes(decode(c.params, c.data)), escapeBytes(c.decoded)) << c.params;
}

TEST(Predictor, PngRowsOfEveryShape)
{
    struct Shape {
        int columns, colors, bits;
    };
    const std::vector<Shape> shapes = {{7, 1, 8}, {5, 3, 8}, {3, 4, 8}, {6, 2, 16}, {5, 1, 4}, {9, 3, 2}, {13, 1, 1}};
    const std::vector<std::vector<int>> filterSequences = {{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}};
    for (const Shape& s : shapes) {
        const size_t pixelBytes = static_cast<size_t>((s.colors * s.bits + 7) / 8);
        const size_t rowBytes = static_cast<size_t>((s.columns * s.colors * s.bits + 7) / 8);
        const std::vector<std::string> rows = sampleRows(rowBytes, 6);
        for (const auto& filters : filterSequences) {
            const std::string params = "/Predictor 12 /Columns " + std::to_string(s.columns) + " /Colors "
                + std::to_string(s.colors) + " /BitsPerComponent " + std::to_string(s.bits);
            EXPECT_EQ(decode(params, pngEncode(rows, pixelBytes, filters)), joined(rows))
                << params << " first filter " << filters[0];
        }
    }
}

TEST(Predictor, TiffRowsOfEveryComponentWidth)
{
    struct Shape {
        int columns, colors, bits;
    };
    const std::vector<Shape> shapes = {{6, 1, 8}, {4, 3, 8}, {13, 1, 1}, {7, 3, 1}, {5, 3, 2},
                                       {3, 2, 4}, {5, 1, 4}, {3, 2, 16}, {4, 1, 12}};
    for (const Shape& s : shapes) {
        const uint32_t mask = (1u << s.bits) - 1;
        std::string encoded;
        std::string expected;
        uint32_t state = 99;
        for (int r = 0; r < 4; ++r) {
            std::vector<uint32_t> values(static_cast<size_t>(s.columns * s.colors));
            for (auto& v : values) {
                state = state * 1103515245u + 12345u;
                v = (state >> 16) & mask;
            }
            encoded += packBits(tiffDifferences(values, s.colors, s.bits), s.bits);
            expected += packBits(values, s.bits);
        }
        const std::string params = "/Predictor 2 /Columns " + std::to_string(s.columns) + " /Colors "
            + std::to_string(s.colors) + " /BitsPerComponent " + std::to_string(s.bits);
        EXPECT_EQ(escapeBytes(decode(params, encoded)), escapeBytes(expected)) << params;
    }
}

TEST(Predictor, AnIncompleteLastRowIsDropped)
{
    struct Case {
        const char* params;
        std::string data;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"/Predictor 12 /Columns 4", std::string("\x00" "ABCD" "\x00" "EF", 8), "ABCD"},
        {"/Predictor 12 /Columns 4", std::string("\x00" "ABCD" "\x00", 6), "ABCD"},
        {"/Predictor 2 /Columns 4", std::string("\x01\x01\x01\x01\x01\x01", 6), std::string("\x01\x02\x03\x04", 4)},
        // A predictor of no known kind copies rows, but only whole ones.
        {"/Predictor 3 /Columns 4", "ABCDEF", "ABCD"},
        {"/Predictor 1 /Columns 4", "ABCDEF", "ABCDEF"},
        {"/Columns 4", "ABCDEF", "ABCDEF"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeBytes(decode(c.params, c.data)), escapeBytes(c.decoded)) << c.params;
}

TEST(Predictor, ParametersOfNoRealRowReadAsEmpty)
{
    const std::string data = std::string("\x00" "ABCD", 5) + std::string(1000, '\x01');
    const std::vector<std::string> params = {
        "/Predictor 12 /Columns 0",
        "/Predictor 12 /Columns -1",
        "/Predictor 12 /Columns 2147483648",
        "/Predictor 12 /Columns 2147483647 /Colors 2147483647",
        "/Predictor 12 /Colors 0",
        "/Predictor 12 /Colors -1",
        "/Predictor 12 /Colors 2147483648",
        "/Predictor 12 /BitsPerComponent 0",
        "/Predictor 12 /BitsPerComponent -1",
        "/Predictor 12 /BitsPerComponent 2147483648",
        "/Predictor 2 /Columns 0",
        "/Predictor 2 /BitsPerComponent -8",
        "/Predictor 2 /Columns 2147483647 /BitsPerComponent 2147483647",
    };
    for (const std::string& p : params) EXPECT_EQ(decode(p, data), "") << p;
    // Parameters of other kinds are ignored: the defaults apply.
    EXPECT_EQ(decode("/Predictor 12 /Columns (4)", std::string("\x00" "A\x00" "B", 4)), "AB");
    EXPECT_EQ(decode("/Predictor 12.0 /Columns 1", "AB"), "AB");
}
