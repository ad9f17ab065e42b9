// The text and run-length filters, alone and in chains with Flate: known
// answers from the filters' definitions, data of every length made by the
// test's own encoders, and data that breaks the rules, which ends the stream
// after what decoded before it and marks it damaged.
#include "tests/reader/ReaderTestUtil.h"
#include "tests/support/FilterEncoders.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

struct Decoded {
    bool stream = false;  // the value is a stream the reader can read
    std::string bytes;
    bool damaged = false;
};

// What the reader gives for a stream with these dictionary entries and data,
// read with readBytes in pieces of the given size (or with readByte).
Decoded decode(std::string_view entries, std::string_view data, size_t piece = 0)
{
    BytesParser in("<< " + std::string(entries) + " /Length " + std::to_string(data.size()) + " >> stream\n"
                   + std::string(data) + "\nendstream");
    const CPdfObject value = in.next();
    Decoded out;
    CPdfStream* stream = value.stream();
    if (!stream) return out;
    out.stream = true;
    if (piece == 0) {
        out.bytes = readAll(value);
    } else {
        std::string buffer(piece, '\0');
        for (size_t got; (got = stream->readBytes(reinterpret_cast<unsigned char*>(buffer.data()), piece)) > 0;) {
            out.bytes.append(buffer, 0, got);
        }
    }
    out.damaged = stream->damaged();
    return out;
}

// Bytes of every value, in a pattern LZW finds strings in and a little noise.
std::string sample(size_t size)
{
    std::string out(size, '\0');
    uint32_t state = 7;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = static_cast<char>(i % 7 == 0 ? state >> 24 : "q Q cm\n"[i % 7]);
    }
    return out;
}

} // namespace

TEST(DecodeStream, KnownAnswers)
{
    const struct {
        const char* name;
        std::string entries;
        std::string data;
        std::string decoded;
        bool damaged;
    } cases[] = {
        {"hex with white space and an odd last digit", "/Filter /ASCIIHexDecode", "71 20\n5\t1 7>", "q Q\x70", false},
        {"hex without its '>'", "/Filter /AHx", "7120", "q ", false},
        {"hex with a byte that is no digit", "/Filter /ASCIIHexDecode", "7120x51>", "q ", true},
        {"ASCII85 of the reference's example", "/Filter /ASCII85Decode", "9jqo^F*2M7/c~>", "Man sure.", false},
        {"ASCII85 'z' and white space", "/Filter /A85", "z 9jqo\n^~>", std::string("\0\0\0\0Man ", 8), false},
        {"ASCII85 with a lone last digit", "/Filter /ASCII85Decode", "9jqo^F~>", "Man ", true},
        {"ASCII85 over 2^32", "/Filter /ASCII85Decode", "s8W-\"~>", "", true},
        {"ASCII85 with a byte outside its digits", "/Filter /ASCII85Decode", "9jqo^v~>", "Man ", true},
        {"run length: a copy, a repeat, the end", "/Filter /RunLengthDecode", std::string("\x01q \xFDQ\x80xyz", 8),
         "q QQQQ", false},
        {"run length cut inside a copy", "/Filter /RL", std::string("\x05q ", 3), "q ", true},
        // The example of the PDF reference: 45 45 45 45 45 65 45 45 45 66.
        {"LZW of the reference's example", "/Filter /LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9),
         "-----A---B", false},
        {"LZW with a code past its table", "/Filter /LZW", std::string("\x80\x0B\x60\x58\x00\x00", 6), "---", true},
        {"LZW with a predictor", "/Filter /LZWDecode /DecodeParms << /Predictor 2 /Colors 1 /Columns 3 >>",
         lzw(std::string("\x01\x01\x01\x02\x02\x02", 6)), std::string("\x01\x02\x03\x02\x04\x06", 6), false},
        {"hex under Flate", "/Filter [/ASCIIHexDecode /FlateDecode]", asciiHex(deflate("q 2 0 0 2 0 0 cm")),
         "q 2 0 0 2 0 0 cm", false},
        {"parameters for the second filter only", "/Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 2 >>]",
         ascii85(deflate(std::string("\x00q \x00Q ", 6))), "q Q ", false},
        {"Flate cut after its header, under hex", "/Filter [/AHx /Fl]", asciiHex(deflate("q q q").substr(0, 2)), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const size_t piece : {size_t{0}, size_t{1}, size_t{5000}}) {
            const Decoded got = decode(c.entries, c.data, piece);
            ASSERT_TRUE(got.stream);
            EXPECT_EQ(escapeBytes(got.bytes), escapeBytes(c.decoded)) << "pieces of " << piece;
            EXPECT_EQ(got.damaged, c.damaged);
        }
    }
}

// Lengths around the chunks the decoders make and the points where LZW
// widens its codes and clears its table, each filter alone and under Flate.
TEST(DecodeStream, AnyLengthRoundTrips)
{
    const struct {
        const char* filter;
        const char* params;
        std::string (*encode)(std::string_view);
    } filters[] = {
        {"/ASCIIHexDecode", "null", [](std::string_view b) { return asciiHex(b); }},
        {"/ASCII85Decode", "null", [](std::string_view b) { return ascii85(b); }},
        {"/RunLengthDecode", "null", [](std::string_view b) { return runLength(b); }},
        {"/LZWDecode", "null", [](std::string_view b) { return lzw(b); }},
        {"/LZWDecode", "<< /EarlyChange 0 >>", [](std::string_view b) { return lzw(b, false); }},
    };
    for (const auto& f : filters) {
        for (const size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{255}, size_t{1000}, size_t{16385},
                                  size_t{70000}}) {
            SCOPED_TRACE(std::string(f.filter) + " " + f.params + ", " + std::to_string(size) + " bytes");
            const std::string bytes = sample(size);
            const Decoded alone
                = decode(std::string("/Filter ") + f.filter + " /DecodeParms " + f.params, f.encode(bytes), 4096);
            EXPECT_TRUE(alone.bytes == bytes && !alone.damaged);
            const Decoded chained = decode(std::string("/Filter [") + f.filter + " /FlateDecode] /DecodeParms ["
                                               + f.params + " null]",
                                           f.encode(deflate(bytes)), 4096);
            EXPECT_TRUE(chained.bytes == bytes && !chained.damaged);
        }
    }
}

TEST(DecodeStream, FiltersTheReaderLacksGiveNoStream)
{
    for (const char* entries : {"/Filter /DCTDecode", "/Filter /NoSuchFilter", "/Filter [/AHx /JBIG2Decode]",
                                "/Filter [/AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx /AHx]", "/Filter 5",
                                "/Filter [/AHx 5]"}) {
        EXPECT_FALSE(decode(entries, "71>").stream) << entries;
    }
}
