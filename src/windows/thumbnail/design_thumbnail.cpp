#include "windows/thumbnail/design_thumbnail.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "format/walk.h"
#include "paint/pixel_canvas.h"
#include "paint/raster_painter.h"
#include "views/picture_model.h"

namespace stichel::windows {
namespace {

// What a failure of the walk throws, to the thumbnail's caller: the
// thread is Explorer's, which a failure must not end.
struct design_failure {};

[[noreturn]] void throw_design_failure(std::span<const std::string_view>) {
  throw design_failure{};
}

// The picture's pixels, 0xAARRGGBB premultiplied by alpha, as B, G, R, A
// bytes not premultiplied, as stichel-png writes them (R, G, B, A).
void take_pixels(const raster_painter& painter, thumbnail_pixels& pixels) {
  pixels.width = painter.width();
  pixels.height = painter.height();
  pixels.bgra.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
  std::uint8_t* out = pixels.bgra.data();
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint32_t* row = painter.row(y);
    for (int x = 0; x < pixels.width; ++x, out += 4) {
      const straight_color color = unpremultiplied(row[x]);
      out[0] = color.blue;
      out[1] = color.green;
      out[2] = color.red;
      out[3] = color.alpha;
    }
  }
}

}  // namespace

bool paint_thumbnail(std::span<const std::uint8_t> bytes, std::uint32_t size,
                     thumbnail_pixels& pixels) {
  set_failure_handler(throw_design_failure);
  try {
    memory_source source(bytes);
    std::vector<std::uint8_t> buffer(design_file::default_buffer_size);
    design_file file(source, "thumbnail", buffer);
    raster_painter painter(size, true);
    // It holds every stitch of the largest design: on the heap, not on the
    // stack of Explorer's thread.
    const auto model = std::make_unique<picture_model>(painter, "thumbnail", picture_options{});
    try {
      walk_design(file, *model);
    } catch (const design_failure&) {
      // A damaged design is shown as far as it was read, as stichel-png
      // draws it; one whose header could not be read is none.
      if (!model->started()) return false;
      model->finish_damaged();
      if (!painter.whole()) return false;
    }
    painter.paint_rows(painter.height());
    take_pixels(painter, pixels);
    return true;
  } catch (const design_failure&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace stichel::windows
