// Makes a design file from the lines of its JSON dump, one line at a time:
// checks that each line has the fields its type allows and comes where the
// file's order puts it, and encodes it (record_encoding.h) into the target.
//
// It holds the color map (at most 65535 entries of 4 bytes) until its count
// is known, and, for a target that cannot be patched, the stitch list. A
// target that can be patched gets the header's signature last.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pack/design_target.h"
#include "pack/pack_lines.h"
#include "format/records.h"

namespace stichel::pack {

class design_assembler {
 public:
  explicit design_assembler(design_target& target) : target_(target) {}

  // Takes the line numbered `line`; throws line_error when it cannot be
  // packed.
  void take(const line_fields& fields, std::uint64_t line);

  // The input has ended after line `last_line`; throws line_error unless
  // the end line was taken.
  void finish(std::uint64_t last_line);

 private:
  // The sections in file order; a line may come in its own section or a
  // later one, never in an earlier one.
  enum class section { start, colors, records, bmp_name, remark, ended };

  void take_line(const line_fields& fields, std::uint64_t line);
  void check_fields(const line_fields& fields) const;
  void enter(section next, std::uint64_t line);
  design_header header() const;
  void start_stitch_list();
  void end_stitch_list();
  void take_color(const line_fields& fields, std::uint64_t line);
  void take_record(const line_fields& fields, std::uint64_t line);
  void take_bmp_name(const line_fields& fields);
  void take_remark(const line_fields& fields);
  void write(std::span<const std::uint8_t> bytes) { target_.write(bytes); }

  design_target& target_;
  section section_ = section::start;
  std::uint8_t mode_ = 0;
  std::vector<std::uint8_t> color_map_;
  std::uint32_t color_count_ = 0;
  std::uint32_t stitch_count_ = 0;
  std::vector<std::uint8_t> held_records_;
  // The first record after the last stitch so far, which cannot be stored
  // unless a stitch follows it; 0 when there is none.
  std::uint64_t trailing_record_line_ = 0;
  line_type trailing_record_type_ = line_type::other;
};

}  // namespace stichel::pack
