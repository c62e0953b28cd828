// The pictures of a design in a gallery, painted from one walk by the
// raster painter in the gallery's look: the card's, small, and, where the
// sheets have no stitch player to draw the design, the sheet's, large,
// each at twice the size it is shown at for sharp screens, and written as
// PNG in a palette, so that a page of cards stays light.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gallery/gallery_pages.h"
#include "paint/raster_painter.h"
#include "views/picture_model.h"

namespace stichel::tool {

class gallery_pictures {
 public:
  // The pixels of the longer side of each picture.
  static const std::uint32_t card_pixels, sheet_pixels;

  // What decides how the pictures look, in a line: the tool's version,
  // the look, the pictures' sizes and colors, and whether the sheets have
  // the player. A gallery whose pictures were drawn otherwise has every
  // picture drawn again.
  static std::string drawn_by(picture_look look, gallery::sheet_drawing drawing);

  explicit gallery_pictures(gallery::sheet_drawing drawing) : drawing_(drawing) {}

  // Starts the pictures of the design read from `path`, anew, in `look`;
  // the model, a view of the walk, paints them.
  picture_model& start(std::string_view path, picture_look look);

  // Whether the file was accepted as a design, so that there are pictures.
  bool started() const { return model_->started(); }
  // After a failed read: the pictures of what was read.
  void finish_damaged() { model_->finish_damaged(); }

  // The pictures' PNG bytes, once the walk has ended, the sheet's empty
  // where the sheets have the player. A failure to encode them reports
  // "write picture: reason".
  void write(std::string& card, std::string& sheet);

 private:
  // Hands every shape to both painters.
  class both_painters final : public picture_painter {
   public:
    both_painters(picture_painter& first, picture_painter& second)
        : first_(first), second_(second) {}
    void begin(const picture_frame& frame) override;
    void title(std::string_view text) override;
    void description(std::string_view piece) override;
    bool shows_remark() const override { return false; }
    void begin_drawing(const picture_drawing& drawing) override;
    void stroke(const picture_stroke& stroke) override;
    void dot(const picture_dot& dot) override;
    void mark(const picture_mark& mark) override;
    void end() override;

   private:
    picture_painter& first_;
    picture_painter& second_;
  };

  gallery::sheet_drawing drawing_;
  // Made anew for each design, as each paints one picture.
  std::optional<raster_painter> card_, sheet_;
  std::optional<both_painters> both_;
  std::optional<picture_model> model_;
};

}  // namespace stichel::tool
