// libpng and HarfBuzz as the Windows build makes them (cross-built from
// Debian's sources, linked statically; libpng over Debian's mingw-w64
// zlib): they link, and they compute the right thing there. (The crypto
// floor's vectors are tests/crypto, and the order of mixed-direction lines
// through the system's Uniscribe tests/text/BidiTest.cpp, both run under
// Wine too.)

#include <gtest/gtest.h>

#include <png.h>
#include <hb.h>
#include <hb-subset.h>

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

// HarfBuzz links whole, shaper and subsetter, and guesses an Arabic run's
// direction from its letters; the text tests shape real fonts with it.
TEST(OutsideLibraries, HarfBuzzLinksWithItsSubsetter)
{
    EXPECT_STREQ(hb_version_string(), HB_VERSION_STRING);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, "\xD8\xB3\xD9\x84\xD9\x85", -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    EXPECT_EQ(hb_buffer_get_direction(buffer), HB_DIRECTION_RTL);
    EXPECT_EQ(hb_buffer_get_script(buffer), HB_SCRIPT_ARABIC);
    hb_buffer_destroy(buffer);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    EXPECT_NE(input, nullptr);
    hb_subset_input_destroy(input);
}
