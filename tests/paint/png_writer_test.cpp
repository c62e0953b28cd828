// The PNG writer writes, byte for byte, what libpng writes for the same
// rows with the same settings (each row less its left neighbour, zlib's
// runs): the files of stichel-png stay those it wrote with libpng, and
// its own writer, with zlib alone, builds for Windows too.
#include "paint/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/design_parts.h"
#include "support/memory_run.h"

namespace stichel {
namespace {

using testing::design_of;
using testing::design_part;

// The PNG's rows, decoded by libpng: 8-bit RGB or RGBA.
struct decoded {
  png_uint_32 width = 0, height = 0;
  bool alpha = false;
  std::vector<png_bytep> rows;
  std::vector<std::vector<png_byte>> bytes;
};

decoded decode(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_memory(&image, file.data(), file.size()), 0);
  decoded out;
  out.width = image.width;
  out.height = image.height;
  out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = out.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  const std::size_t row_size = PNG_IMAGE_ROW_STRIDE(image);
  for (png_uint_32 y = 0; y < out.height; ++y) {
    out.bytes.emplace_back(pixels.begin() + static_cast<std::ptrdiff_t>(y * row_size),
                           pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row_size));
  }
  for (auto& row : out.bytes) out.rows.push_back(row.data());
  return out;
}

extern "C" void append_to(png_structp png, png_bytep bytes, png_size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(bytes), count);
}
extern "C" void flush_nothing(png_structp) {}

// The rows as libpng writes them, with the writer's settings.
std::string libpng_file(decoded& image) {
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng failed";
    return {};
  }
  png_set_write_fn(png, &file, append_to, flush_nothing);
  png_set_IHDR(png, info, image.width, image.height, 8,
               image.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (png_bytep row : image.rows) png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Pictures of every shape the writer meets: the smallest, whose zlib
// window is narrowed to its few bytes, one a row high, pictures of one
// chunk and of many, opaque and transparent.
TEST(PngWriter, WritesWhatLibpngWrites) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> place(0, 3000);
  std::vector<design_part> square, strip;
  for (int run = 0; run < 12; ++run) {
    design_part stitches{static_cast<std::uint8_t>(run % 3), {}};
    for (int i = 0; i < 80; ++i) {
      stitches.stitches.push_back(
          {static_cast<double>(place(random)), static_cast<double>(place(random)), 0});
    }
    square.push_back(stitches);
  }
  strip.push_back({0, {{0, 0, 0}, {3000, 10, 0}, {6000, 0, 0}}});
  const std::vector<rgb_color> colors{{0xc8, 0x10, 0x2e}, {0x20, 0x90, 0x40}, {0, 0, 0x60}};
  const std::string square_bytes = design_of(colors, square).str(),
                    strip_bytes = design_of(colors, strip).str();
  const struct {
    const std::string* design;
    std::uint32_t size;
    bool transparent;
  } cases[] = {{&square_bytes, 16, false},  {&square_bytes, 16, true},   {&strip_bytes, 16, true},
               {&strip_bytes, 900, false},  {&square_bytes, 100, true},  {&square_bytes, 700, false},
               {&square_bytes, 1300, true}};
  for (const auto& tried : cases) {
    SCOPED_TRACE(std::to_string(tried.size) + (tried.transparent ? " transparent" : " opaque") +
                 (tried.design == &strip_bytes ? " strip" : ""));
    const std::span<const std::uint8_t> design(
        reinterpret_cast<const std::uint8_t*>(tried.design->data()), tried.design->size());
    const listing_result written = paint_in_memory(design, {}, tried.size, tried.transparent);
    ASSERT_EQ(written.status, 0) << written.message;
    decoded image = decode(written.listing);
    EXPECT_EQ(image.alpha, tried.transparent);
    EXPECT_TRUE(written.listing == libpng_file(image));
  }
}

}  // namespace
}  // namespace stichel
