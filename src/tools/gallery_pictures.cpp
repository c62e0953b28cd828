/*
 * Paints a design's one or two pictures during a single walk and encodes them as PNG. start()
 * builds the painters and the model that draws on them, the caller walks the design through that
 * model, and write() then encodes what the painters hold. The drawing mode fixed at construction
 * decides in both calls whether there is a second, large picture.
 */
#include "tools/gallery_pictures.h"

#include "gallery/gallery_pages.h"
#include "paint/png_writer.h"
#include "text/output.h"
#include "tools/tool_options.h"

namespace stichel::tool {

const std::uint32_t gallery_pictures::card_pixels = 2 * gallery::card_picture_px;
const std::uint32_t gallery_pictures::sheet_pixels = 2 * gallery::sheet_picture_px;

void gallery_pictures::both_painters::begin(const picture_frame& frame) {
  first_.begin(frame);
  second_.begin(frame);
}
void gallery_pictures::both_painters::title(std::string_view text) {
  first_.title(text);
  second_.title(text);
}
void gallery_pictures::both_painters::description(std::string_view piece) {
  first_.description(piece);
  second_.description(piece);
}
void gallery_pictures::both_painters::begin_drawing(const picture_drawing& drawing) {
  first_.begin_drawing(drawing);
  second_.begin_drawing(drawing);
}
void gallery_pictures::both_painters::stroke(const picture_stroke& stroke) {
  first_.stroke(stroke);
  second_.stroke(stroke);
}
void gallery_pictures::both_painters::dot(const picture_dot& dot) {
  first_.dot(dot);
  second_.dot(dot);
}
void gallery_pictures::both_painters::mark(const picture_mark& mark) {
  first_.mark(mark);
  second_.mark(mark);
}
void gallery_pictures::both_painters::end() {
  first_.end();
  second_.end();
}

// With the player no sheet picture is painted, so its size is left out of that line.
std::string gallery_pictures::drawn_by(picture_look look, gallery::sheet_drawing drawing) {
  const std::string start = "stichel-gallery " + std::string(version()) + ", " +
                            std::string(picture_look_name(look)) + " look, ";
  if (drawing == gallery::sheet_drawing::player) {
    return start + std::to_string(card_pixels) +
           " pixels in a palette of 256 colors, sheets with the stitch player";
  }
  return start + std::to_string(card_pixels) + " and " + std::to_string(sheet_pixels) +
         " pixels in a palette of 256 colors";
}

picture_model& gallery_pictures::start(std::string_view path, picture_look look) {
  // The model draws through both_, which refers to card_ and sheet_, so the users go before
  // emplace() replaces what they refer to.
  model_.reset();
  both_.reset();
  // One thread each: the gallery's workers keep every processor busy.
  card_.emplace(card_pixels, false, 1);
  picture_painter* painter = &*card_;
  if (drawing_ == gallery::sheet_drawing::picture) {
    sheet_.emplace(sheet_pixels, false, 1);
    painter = &both_.emplace(*card_, *sheet_);
  }
  model_.emplace(*painter, path, picture_options{.look = look});
  return *model_;
}

void gallery_pictures::write(std::string& card, std::string& sheet) {
  char buffer[64 * 1024];
  // Swapping lends the caller's string to the sink, so that its storage can serve again for the
  // next design.
  const auto encode = [&buffer](raster_painter& painter, std::string& bytes) {
    string_sink sink;
    sink.text.swap(bytes);
    sink.text.clear();
    listing_output out(sink, delivery::buffered, buffer, "write picture");
    write_png(painter, out, png_colors::palette);
    out.deliver();
    bytes.swap(sink.text);
  };
  encode(*card_, card);
  // Cleared with the player too: the string may still hold an earlier design's file, and
  // design_reader takes a sheet file that is not empty for a carried design.
  sheet.clear();
  if (drawing_ == gallery::sheet_drawing::picture) encode(*sheet_, sheet);
}

}  // namespace stichel::tool
