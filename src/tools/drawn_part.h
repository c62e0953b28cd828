// The part of a design file that its picture is drawn from, kept as the
// walk reads it, for the gallery's sheet to carry (gallery/design_script.h):
// from the header to the end of the BMP name, or as far as a damaged file
// could be read.
//
// The recorder passes every read through to the file's own source and
// keeps what it delivers; the view, one of the walk's, ends the part at
// the BMP name, after which nothing more is kept. The walk reads ahead
// by at most its buffer, so a part larger than the most it keeps is known
// for one before more than that and a buffer have been kept, and then
// none of it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "views/ignoring_view.h"

namespace stichel::tool {

class drawn_part_recorder final : public byte_source {
 public:
  // Reads from `source`; keeps at most `largest` bytes of the part, and
  // `read_ahead` more that the reader may take before the part ends.
  drawn_part_recorder(byte_source& source, std::size_t largest, std::size_t read_ahead);

  std::ptrdiff_t read_some(std::span<std::uint8_t> into) override;
  std::optional<std::uint64_t> file_size() const override { return source_.file_size(); }

  // The part ends at `position` of the file: what was kept after it goes.
  void end_at(std::uint64_t position);

  // The part, as far as it was read; none where it is larger than
  // `largest`. It may be asked once the source is gone.
  std::optional<std::span<const std::uint8_t>> part() const;

 private:
  byte_source& source_;
  std::size_t largest_, read_ahead_;
  std::vector<std::uint8_t> kept_;
  bool ended_ = false, too_large_ = false;
};

// Ends the recorder's part where the walk of `file` has read the BMP name.
class drawn_part_end : public ignoring_view {
 public:
  drawn_part_end(drawn_part_recorder& recorder, const design_file& file)
      : recorder_(recorder), file_(file) {}
  void bmp_name(std::string_view) { recorder_.end_at(file_.position()); }

 private:
  drawn_part_recorder& recorder_;
  const design_file& file_;
};

}  // namespace stichel::tool
