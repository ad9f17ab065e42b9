// libpng as the Windows build makes it (cross-built from Debian's sources,
// linked statically, over Debian's mingw-w64 zlib): it links, and it
// computes the right thing there. (The crypto floor's vectors are
// tests/crypto, run under Wine too.)

#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A picture written and read back through libpng goes through zlib both ways.
TEST(OutsideLibraries, LibpngRoundTripsAPicture)
{
    EXPECT_EQ(png_access_version_number(), static_cast<png_uint_32>(PNG_LIBPNG_VER));
    const std::vector<std::uint8_t> pixels = {
        255, 0, 0, 255,   0, 255, 0, 128,   0, 0, 255, 0,
        10, 20, 30, 40,   50, 60, 70, 80,   90, 100, 110, 120};

    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = 3;
    out.height = 2;
    out.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&out, nullptr, &size, 0, pixels.data(), 0, nullptr)) << out.message;
    std::vector<std::uint8_t> file(size);
    ASSERT_TRUE(png_image_write_to_memory(&out, file.data(), &size, 0, pixels.data(), 0, nullptr)) << out.message;

    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&in, file.data(), size)) << in.message;
    in.format = PNG_FORMAT_RGBA;
    ASSERT_EQ(PNG_IMAGE_SIZE(in), pixels.size());
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(in));
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, back.data(), 0, nullptr)) << in.message;
    EXPECT_EQ(back, pixels);
}
