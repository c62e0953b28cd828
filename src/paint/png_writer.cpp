#include "paint/png_writer.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "format/failure.h"
#include "paint/color_palette.h"
#include "paint/pixel_canvas.h"

namespace stichel {
namespace {

// The compressed rows go out in chunks of at most this many bytes, as
// libpng writes them: the same file, byte for byte, as the PNG writer that
// came before this one, which had libpng.
constexpr std::size_t chunk_size = 8192;

void put_u32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// A chunk: its length, type, data and the CRC of type and data.
void put_chunk(listing_output& out, std::string_view type, const std::uint8_t* data,
               std::size_t size) {
  std::array<std::uint8_t, 8> head{};
  put_u32(head.data(), static_cast<std::uint32_t>(size));
  for (std::size_t i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
  uLong crc = crc32(0, head.data() + 4, 4);
  if (size != 0) crc = crc32(crc, data, static_cast<uInt>(size));
  std::array<std::uint8_t, 4> tail{};
  put_u32(tail.data(), static_cast<std::uint32_t>(crc));
  out.put_text({reinterpret_cast<const char*>(head.data()), head.size()});
  out.put_text({reinterpret_cast<const char*>(data), size});
  out.put_text({reinterpret_cast<const char*>(tail.data()), tail.size()});
}

// A row of the painter's pixels, 0xAARRGGBB words premultiplied by alpha,
// as bytes R, G, B and, where there is alpha, A not premultiplied.
void to_bytes(const std::uint32_t* pixels, int width, bool alpha, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t pixel = pixels[x];
    if (!alpha) {
      row[0] = static_cast<std::uint8_t>(pixel >> 16);
      row[1] = static_cast<std::uint8_t>(pixel >> 8);
      row[2] = static_cast<std::uint8_t>(pixel);
      row += 3;
      continue;
    }
    const straight_color color = unpremultiplied(pixel);
    row[0] = color.red;
    row[1] = color.green;
    row[2] = color.blue;
    row[3] = color.alpha;
    row += 4;
  }
}

// The row's filter: each byte less the same byte of the pixel to its left.
// The fabric is flat and threads run in rows of one color: such
// differences, packed in runs, pack them well at a fraction of the time
// that trying every filter and every match takes.
void sub_filter(const std::uint8_t* row, std::size_t size, std::size_t pixel_size,
                std::uint8_t* filtered) {
  filtered[0] = 1;  // the filter's type
  for (std::size_t i = 0; i < size; ++i) {
    filtered[1 + i] =
        static_cast<std::uint8_t>(row[i] - (i >= pixel_size ? row[i - pixel_size] : 0));
  }
}

// The window of the zlib stream: the least that holds all the filtered
// rows (with the 262 bytes that deflate looks ahead), where they are at
// most 16 KiB, else 32 KiB.
int window_bits(std::size_t data_size) {
  int bits = 15;
  if (data_size <= 16384) {
    for (std::size_t half = std::size_t{1} << (bits - 1); data_size + 262 <= half; half >>= 1) {
      --bits;
    }
  }
  return bits;
}

// The stream's header names the least window that holds the data, which
// is smaller than zlib's least (it writes 9 bits for 8) where the data is
// at most 256 bytes; the header's check bits follow.
void name_least_window(std::uint8_t* header, std::size_t data_size) {
  if (data_size > 16384) return;
  unsigned cmf = header[0];
  if ((cmf & 0x0f) != 8 || (cmf & 0xf0) > 0x70) return;
  unsigned info = cmf >> 4;
  unsigned half = 1u << (info + 7);
  if (data_size > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && data_size <= half);
  cmf = (cmf & 0x0f) | info << 4;
  header[0] = static_cast<std::uint8_t>(cmf);
  unsigned flags = header[1] & 0xe0u;
  flags += 0x1f - ((cmf << 8) + flags) % 0x1f;
  header[1] = static_cast<std::uint8_t>(flags);
}

struct deflating {
  z_stream stream{};
  bool begun = false;
  ~deflating() {
    if (begun) deflateEnd(&stream);
  }
};

// Deflates `height` rows of `data_size` bytes in all, each made by
// `make_row(y, filtered)` (its filter's type first), into IDAT chunks.
template <typename row_maker>
void put_image_data(listing_output& out, int height, std::size_t row_size, int strategy,
                    row_maker make_row) {
  const std::size_t data_size = (row_size + 1) * static_cast<std::size_t>(height);
  deflating zlib;
  if (deflateInit2(&zlib.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits(data_size), 8,
                   strategy) != Z_OK) {
    fail("write picture", "out of memory");
  }
  zlib.begun = true;
  std::vector<std::uint8_t> filtered(row_size + 1), chunk(chunk_size);
  bool first_chunk = true;
  const auto put_data = [&](std::size_t size) {
    if (first_chunk) name_least_window(chunk.data(), data_size);
    first_chunk = false;
    if (size != 0) put_chunk(out, "IDAT", chunk.data(), size);
    zlib.stream.next_out = chunk.data();
    zlib.stream.avail_out = static_cast<uInt>(chunk.size());
  };
  zlib.stream.next_out = chunk.data();
  zlib.stream.avail_out = static_cast<uInt>(chunk.size());
  for (int y = 0; y < height; ++y) {
    make_row(y, filtered.data());
    zlib.stream.next_in = filtered.data();
    zlib.stream.avail_in = static_cast<uInt>(filtered.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      const int status = deflate(&zlib.stream, flush);
      if (status == Z_STREAM_END) {
        put_data(chunk.size() - zlib.stream.avail_out);
        break;
      }
      if (status != Z_OK && status != Z_BUF_ERROR) fail("write picture", "compression failed");
      if (zlib.stream.avail_out == 0) {
        put_data(chunk.size());
      } else if (zlib.stream.avail_in == 0 && flush == Z_NO_FLUSH) {
        break;
      }
    }
  }
}

void put_signature_and_header(listing_output& out, int width, int height, std::uint8_t color_type) {
  static constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a,
                                                         '\n'};
  out.put_text({reinterpret_cast<const char*>(signature.data()), signature.size()});
  // Width, height, 8 bits a channel (or an index), the color type,
  // deflate, the filters of each row, not interlaced.
  std::array<std::uint8_t, 13> header{};
  put_u32(header.data(), static_cast<std::uint32_t>(width));
  put_u32(header.data() + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;
  header[9] = color_type;
  put_chunk(out, "IHDR", header.data(), header.size());
}

// Row `y` of the painted image as 0xRRGGBBAA words, through `bytes`.
void painted_colors(const raster_painter& picture, int y, std::vector<std::uint8_t>& bytes,
                    std::vector<std::uint32_t>& colors) {
  const int width = picture.width();
  const bool alpha = picture.transparent();
  const std::size_t step = alpha ? 4 : 3;
  to_bytes(picture.row(y), width, alpha, bytes.data());
  for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
    const std::uint8_t* p = bytes.data() + x * step;
    colors[x] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                (alpha ? p[3] : 0xffU);
  }
}

// The palette, its alphas where any entry has one, and each row as the
// entries of its pixels. Indices of like pixels side by side pack best
// unfiltered, in deflate's own matches.
void write_in_palette(raster_painter& picture, listing_output& out) {
  const int width = picture.width(), height = picture.height();
  const auto row_size = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> bytes(row_size * 4);
  std::vector<std::uint32_t> colors(row_size);
  picture.paint_rows(height);
  color_palette palette;
  for (int y = 0; y < height; ++y) {
    painted_colors(picture, y, bytes, colors);
    palette.count(colors);
  }
  palette.choose();
  put_signature_and_header(out, width, height, 3);
  std::vector<std::uint8_t> entries, alphas;
  for (const std::uint32_t entry : palette.entries()) {
    for (const int shift : {24, 16, 8}) entries.push_back(static_cast<std::uint8_t>(entry >> shift));
    alphas.push_back(static_cast<std::uint8_t>(entry));
  }
  put_chunk(out, "PLTE", entries.data(), entries.size());
  if (palette.has_alpha()) put_chunk(out, "tRNS", alphas.data(), alphas.size());
  put_image_data(out, height, row_size, Z_DEFAULT_STRATEGY, [&](int y, std::uint8_t* filtered) {
    painted_colors(picture, y, bytes, colors);
    filtered[0] = 0;  // no filter
    for (std::size_t x = 0; x < row_size; ++x) filtered[1 + x] = palette.index_of(colors[x]);
  });
  put_chunk(out, "IEND", nullptr, 0);
}

}  // namespace

void write_png(raster_painter& picture, listing_output& out, png_colors colors) {
  if (colors == png_colors::palette) {
    write_in_palette(picture, out);
    return;
  }
  const int width = picture.width(), height = picture.height();
  const bool alpha = picture.transparent();
  const std::size_t pixel_size = alpha ? 4 : 3;
  const std::size_t row_size = static_cast<std::size_t>(width) * pixel_size;
  put_signature_and_header(out, width, height, alpha ? 6 : 2);
  std::vector<std::uint8_t> row(row_size);
  put_image_data(out, height, row_size, Z_RLE, [&](int y, std::uint8_t* filtered) {
    picture.paint_rows(y + 1);
    to_bytes(picture.row(y), width, alpha, row.data());
    sub_filter(row.data(), row_size, pixel_size, filtered);
  });
  put_chunk(out, "IEND", nullptr, 0);
}

}  // namespace stichel
