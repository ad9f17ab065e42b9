// The whole-buffer inflater against the zlib reader: where it answers whole,
// its bytes are the reader's; everything the reader finds damaged it leaves
// to the reader; and its buffer grows to the limit and no further.
#include "reader/InputFile.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfInflateStream.h"
#include "reader/WholeInflater.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace tessaro {
// Outcomes by name in a failure's message.
void PrintTo(CWholeInflater::Outcome outcome, std::ostream* os)
{
    static constexpr const char* names[] = {"whole", "tooLong", "failed"};
    *os << names[static_cast<int>(outcome)];
}
} // namespace tessaro

namespace {

using Outcome = CWholeInflater::Outcome;

std::string compressed(std::string_view data, int level = Z_BEST_COMPRESSION)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level) != Z_OK) {
        ADD_FAILURE() << "compress2 failed";
    }
    out.resize(size);
    return out;
}

// Content-stream text, varied enough that it does not shrink to nothing.
std::string pageText(size_t size)
{
    std::string out;
    for (int i = 0; out.size() < size; ++i) {
        out += "q 1 0 0 1 " + std::to_string(i % 613) + " " + std::to_string(i % 97) + " cm /Im" +
               std::to_string(i % 7) + " Do Q\n";
    }
    out.resize(size);
    return out;
}

// One line over and over, as a page of hatching draws it: it inflates a
// thousandfold, far past the first try's room.
std::string hatching(size_t size)
{
    std::string out;
    while (out.size() < size) out += "0 0 m 10 10 l S\n";
    out.resize(size);
    return out;
}

std::string randomBytes(size_t size)
{
    std::string out(size, '\0');
    uint32_t state = 2463534242u;
    for (char& byte : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return out;
}

struct ZlibRead {
    std::string bytes;
    bool damaged = false;
};

// What the zlib reader gives for the data as a FlateDecode stream without
// parameters: all its bytes, and whether it stopped before the stream end.
ZlibRead zlibRead(std::string_view data)
{
    TempDir dir;
    const auto file = CInputFile::open(dir.write("data.bin", data));
    const auto raw = makeRef<CPdfFileRangeStream>(file, 0, static_cast<int64_t>(data.size()), CPdfObject::makeNull());
    const RefPtr<CPdfStream> stream = createDecoder("FlateDecode", raw, CPdfObject::makeNull());
    ZlibRead out;
    std::string piece(16 * 1024, '\0');
    for (size_t got; (got = stream->readBytes(reinterpret_cast<unsigned char*>(piece.data()), piece.size())) > 0;) {
        out.bytes.append(piece, 0, got);
    }
    out.damaged = stream->damaged();
    return out;
}

} // namespace

TEST(WholeInflater, AgreesWithTheZlibReader)
{
    constexpr size_t kNoLimit = size_t{64} << 20;
    const std::string text = pageText(200 * 1024);
    const std::string packedText = compressed(text);
    const std::string random = randomBytes(50 * 1024);
    // Far beyond the first try's room, so that the buffer grows several times.
    const std::string big = hatching(4 << 20);
    const std::string packedBig = compressed(big);
    ASSERT_GT(big.size(), 8 * std::max(CWholeInflater::kMinimumRoom,
                                       CWholeInflater::kExpansionGuess * packedBig.size()));
    // Past the first room too, so that the last try is clipped to the limit.
    const std::string limited = hatching(300000);
    const std::string packedLimited = compressed(limited);
    ASSERT_GT(limited.size(), 2 * std::max(CWholeInflater::kMinimumRoom,
                                           CWholeInflater::kExpansionGuess * packedLimited.size()));
    const std::string small = compressed("q 0 0 1 rg Q\n");

    std::string badChecksum = packedText;
    badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);

    const struct {
        const char* name;
        std::string data;
        size_t maxBytes;
        Outcome expected;
    } cases[] = {
        {"compressible text", packedText, kNoLimit, Outcome::whole},
        {"incompressible random bytes", compressed(random), kNoLimit, Outcome::whole},
        {"random bytes stored, not compressed", compressed(random, Z_NO_COMPRESSION), kNoLimit, Outcome::whole},
        {"no data, compressed", compressed(""), kNoLimit, Outcome::whole},
        {"no data, compressed, with a limit of 0", compressed(""), 0, Outcome::whole},
        {"output larger than the first room", packedBig, kNoLimit, Outcome::whole},
        {"garbage after the stream", packedText + "garbage after the end\nendstream", kNoLimit, Outcome::whole},
        {"cut inside the compressed data", packedText.substr(0, packedText.size() / 2), kNoLimit, Outcome::failed},
        {"cut inside the checksum", packedText.substr(0, packedText.size() - 2), kNoLimit, Outcome::failed},
        {"a wrong checksum", badChecksum, kNoLimit, Outcome::failed},
        {"raw deflate, no zlib header", packedText.substr(2), kNoLimit, Outcome::failed},
        {"no bytes at all", "", kNoLimit, Outcome::failed},
        {"one byte over the limit, after growing", packedLimited, limited.size() - 1, Outcome::tooLong},
        {"exactly at the limit, after growing", packedLimited, limited.size(), Outcome::whole},
        {"one byte over the limit, at the first try", small, 12, Outcome::tooLong},
        {"exactly at the limit, at the first try", small, 13, Outcome::whole},
        {"one byte with a limit of 0", compressed("x"), 0, Outcome::tooLong},
    };

    // One inflater for every case: its decompressor is reused.
    CWholeInflater inflater;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZlibRead zlib = zlibRead(c.data);
        CByteBuffer out;
        out.append("stale");
        const Outcome outcome = inflater.inflate(c.data, out, c.maxBytes);
        EXPECT_EQ(outcome, c.expected);
        switch (c.expected) {
        case Outcome::whole:
            EXPECT_FALSE(zlib.damaged);
            EXPECT_LE(zlib.bytes.size(), c.maxBytes);
            EXPECT_TRUE(out.view() == zlib.bytes) << out.size() << " bytes, zlib " << zlib.bytes.size();
            break;
        case Outcome::tooLong:
            EXPECT_GT(zlib.bytes.size(), c.maxBytes);
            EXPECT_TRUE(out.empty());
            break;
        case Outcome::failed:
            // The fallback must find the damage too, and count what came before it.
            EXPECT_TRUE(zlib.damaged);
            EXPECT_TRUE(out.empty());
            break;
        }
    }
}

// A buffer kept from stream to stream: a small stream after a large one gets
// its own bytes only, in the room the large one left.
TEST(WholeInflater, ReusesTheBufferItIsGiven)
{
    const std::string large = pageText(1 << 20);
    const std::string small = pageText(100);
    CWholeInflater inflater;
    CByteBuffer out;
    ASSERT_EQ(inflater.inflate(compressed(large), out, large.size()), Outcome::whole);
    const size_t capacity = out.capacity();
    ASSERT_EQ(inflater.inflate(compressed(small), out, large.size()), Outcome::whole);
    EXPECT_TRUE(out.view() == small);
    EXPECT_EQ(out.capacity(), capacity);
}

// libdeflate reads length symbol 286 as 258, which zlib refuses: a
// fixed-code block of an 'a', symbol 286, distance code 0 and the block's
// end, with the checksum of 259 'a's, is whole here and damaged after its
// first 'a' for the zlib reader. Should a later libdeflate refuse it too,
// this fails, and the list of differences in WholeInflater.h wants updating.
TEST(WholeInflater, ReadsALengthSymbolZlibRefuses)
{
    const std::string stream("\x78\x9c\x4b\x1c\x03\x00\xd9\xa8\x62\x24", 10);
    const ZlibRead zlib = zlibRead(stream);
    EXPECT_TRUE(zlib.damaged);
    EXPECT_EQ(zlib.bytes, "a");
    CWholeInflater inflater;
    CByteBuffer out;
    ASSERT_EQ(inflater.inflate(stream, out, 1000), Outcome::whole);
    EXPECT_TRUE(out.view() == std::string(259, 'a'));
}
