#include "paint/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <string_view>
#include <vector>

#include "format/failure.h"

namespace stichel {
namespace {

// libpng reports its errors here and leaves through its own longjmp; the
// message is kept for the report.
char png_problem[256];

extern "C" void keep_png_error(png_structp png, png_const_charp message) {
  std::strncpy(png_problem, message, sizeof png_problem - 1);
  png_problem[sizeof png_problem - 1] = '\0';
  png_longjmp(png, 1);
}

extern "C" void ignore_png_warning(png_structp, png_const_charp) {}

extern "C" void write_to_output(png_structp png, png_bytep bytes, png_size_t count) {
  static_cast<listing_output*>(png_get_io_ptr(png))
      ->put_text({reinterpret_cast<const char*>(bytes), count});
}

extern "C" void flush_nothing(png_structp) {}

// A row of cairo's pixels, 0xAARRGGBB words premultiplied by alpha, as
// bytes R, G, B and, where there is alpha, A not premultiplied.
void to_bytes(const std::uint32_t* pixels, int width, bool alpha, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = pixels[x];
    std::uint32_t red = pixel >> 16 & 0xff, green = pixel >> 8 & 0xff, blue = pixel & 0xff;
    if (!alpha) {
      row[0] = static_cast<std::uint8_t>(red);
      row[1] = static_cast<std::uint8_t>(green);
      row[2] = static_cast<std::uint8_t>(blue);
      row += 3;
      continue;
    }
    const std::uint32_t a = pixel >> 24;
    if (a != 0 && a != 255) {
      red = (red * 255 + a / 2) / a;
      green = (green * 255 + a / 2) / a;
      blue = (blue * 255 + a / 2) / a;
    }
    row[0] = static_cast<std::uint8_t>(red);
    row[1] = static_cast<std::uint8_t>(green);
    row[2] = static_cast<std::uint8_t>(blue);
    row[3] = static_cast<std::uint8_t>(a);
    row += 4;
  }
}

struct png_writing {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~png_writing() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

void write_png(raster_painter& picture, listing_output& out) {
  cairo_surface_t* surface = picture.surface();
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const bool alpha = picture.transparent();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * (alpha ? 4 : 3));

  png_writing writing;
  writing.png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, keep_png_error, ignore_png_warning);
  if (writing.png == nullptr) fail("write picture", "out of memory");
  writing.info = png_create_info_struct(writing.png);
  if (writing.info == nullptr) fail("write picture", "out of memory");
  if (setjmp(png_jmpbuf(writing.png)) != 0) fail("write picture", png_problem);
  png_set_write_fn(writing.png, &out, write_to_output, flush_nothing);
  png_set_IHDR(writing.png, writing.info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The fabric is flat and threads run in rows of one color: each byte
  // less its left neighbour, in runs, packs them well at a fraction of the
  // time that trying every filter and every match takes.
  png_set_filter(writing.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_strategy(writing.png, Z_RLE);
  png_write_info(writing.png, writing.info);
  for (int y = 0; y < height; ++y) {
    picture.paint_rows(y + 1);
    to_bytes(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride),
             width, alpha, row.data());
    png_write_row(writing.png, row.data());
  }
  png_write_end(writing.png, writing.info);
}

}  // namespace stichel
