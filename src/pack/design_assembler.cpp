/*
 * Builds the binary design from parsed lines: take is called for each line in order, then finish
 * once the input ends. section_ never moves back, and closing a section writes what it still
 * holds. Colors wait until a later section begins, because the header ahead of them contains their
 * number. A target that can be patched gets its records at once and the stitch count and signature
 * afterwards; for other targets the records wait in memory until the count is known. Errors are
 * thrown as line_error, with the number of the line at fault.
 */
#include "pack/design_assembler.h"

#include <string>

namespace stichel::pack {
namespace {

// The enumerator's value is both the bit's position in line_fields::present and the index into
// field_names, so enum and names must keep the same order.
constexpr std::uint32_t bit(field f) { return std::uint32_t{1} << static_cast<unsigned>(f); }

// The fields that each type of line may have.
std::uint32_t allowed_fields(line_type type) {
  const std::uint32_t tops = bit(field::x_top) | bit(field::y_top);
  switch (type) {
    case line_type::header:
      return bit(field::version) | bit(field::mode);
    case line_type::color:
      return bit(field::index) | bit(field::rgb) | bit(field::spare);
    case line_type::stitch:
      return bit(field::x) | bit(field::y) | bit(field::kind) | tops | bit(field::bytes);
    case line_type::color_change:
      return bit(field::color) | tops | bit(field::bytes);
    case line_type::other:
      return bit(field::kind) | bit(field::bytes);
    case line_type::bmp_name:
      return bit(field::name) | bit(field::bytes);
    case line_type::remark:
      return bit(field::text) | bit(field::bytes);
    case line_type::end:
      return 0;
  }
  return 0;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// A type's name after its article, as the messages name it: "an other
// record", "a stitch record".
std::string a_type(line_type type) {
  const std::string_view name = type_name(type);
  return (name.front() == 'e' || name.front() == 'o' ? "an " : "a ") + std::string(name);
}

[[noreturn]] void refuse(std::uint64_t line, std::string message) {
  throw line_error{line, std::move(message)};
}

}  // namespace

// Refuses the first unexpected field in the order of field_names, which need not be its order on
// the line. The type field is allowed on every line.
void design_assembler::check_fields(const line_fields& fields) const {
  const std::uint32_t unexpected =
      fields.present & ~(allowed_fields(fields.type) | bit(field::type));
  if (unexpected == 0) return;
  for (std::size_t f = 0; f < field_names.size(); ++f) {
    if ((unexpected >> f & 1) != 0) {
      throw line_error{0, a_type(fields.type) + " line has no field " + quoted(field_names[f])};
    }
  }
}

void design_assembler::take(const line_fields& fields, std::uint64_t line) {
  try {
    take_line(fields, line);
  } catch (line_error& error) {
    if (error.line == 0) error.line = line;
    throw;
  }
}

void design_assembler::take_line(const line_fields& fields, std::uint64_t line) {
  check_fields(fields);
  if (section_ == section::ended) refuse(line, "nothing may follow the end line");
  if (section_ == section::start && fields.type != line_type::header) {
    refuse(line, "the first line must be the header");
  }
  switch (fields.type) {
    case line_type::header:
      if (section_ != section::start) refuse(line, "a second header");
      if (fields.has(field::version) && fields.version != 1)
        refuse(line, "only version 1 is known");
      if (!fields.has(field::mode)) refuse(line, "the header needs \"mode\"");
      mode_ = fields.mode;
      section_ = section::colors;
      break;
    case line_type::color:
      take_color(fields, line);
      break;
    case line_type::stitch:
    case line_type::color_change:
    case line_type::other:
      take_record(fields, line);
      break;
    case line_type::bmp_name:
      // enter goes first, because it writes the count and any held records that belong ahead of
      // the name.
      enter(section::bmp_name, line);
      take_bmp_name(fields);
      break;
    case line_type::remark:
      // A further remark line is accepted: enter finds nothing left to close, and the new bytes
      // follow those of the remark before.
      enter(section::remark, line);
      take_remark(fields);
      break;
    case line_type::end:
      enter(section::ended, line);
      if (target_.can_patch()) target_.patch(0, encode_design_header(header()));
      target_.flush();
      break;
  }
}

void design_assembler::finish(std::uint64_t last_line) {
  if (section_ != section::ended) refuse(last_line + 1, "the input ends without the end line");
}

// Moves on to section `next`, closing the sections in between: the stitch
// list, with its count, and an absent BMP name as 13 NULs.
void design_assembler::enter(section next, std::uint64_t line) {
  // Only the BMP name can come late: the others are refused by their own
  // section.
  if (next == section::bmp_name && section_ >= section::bmp_name) {
    refuse(line, section_ == section::bmp_name ? "a second bmp_name line"
                                               : "a bmp_name line after the remark");
  }
  // An end line straight after the header runs through all the steps here: header, empty color
  // map, a count of 0 and the NULs of the name are written.
  if (section_ < section::records) start_stitch_list();
  if (section_ < section::bmp_name && next >= section::bmp_name) {
    // The count covers stitches alone, so a reader that stops at the last stitch would take a
    // record behind it for the start of the BMP name.
    if (trailing_record_line_ != 0) {
      refuse(trailing_record_line_,
             a_type(trailing_record_type_) +
                 " record after the last stitch cannot be stored: the stitch list ends "
                 "with its last stitch");
    }
    end_stitch_list();
    if (next > section::bmp_name) write(std::array<std::uint8_t, bmp_name_size>{});
  }
  section_ = next;
}

void design_assembler::take_color(const line_fields& fields, std::uint64_t line) {
  if (section_ != section::colors) refuse(line, "a color line after the color map");
  if (!fields.has(field::index) || !fields.has(field::rgb)) {
    refuse(line, "a color line needs \"index\" and \"rgb\"");
  }
  if (fields.index != color_count_) {
    refuse(line, "\"index\" must be " + std::to_string(color_count_) +
                     ": the colors count 0, 1, 2, ... in order");
  }
  // The header has 16 bits for the count. Index 65534 is the last that fits; one more color would
  // make the count 65536, which wraps to 0.
  if (color_count_ == 65535) refuse(line, "more than 65535 colors");
  const auto entry =
      encode_color_map_entry({.blue = fields.rgb[2],
                              .green = fields.rgb[1],
                              .red = fields.rgb[0],
                              .spare = fields.has(field::spare) ? fields.spare : std::uint8_t{0}});
  color_map_.insert(color_map_.end(), entry.begin(), entry.end());
  ++color_count_;
}

design_header design_assembler::header() const {
  return {.signature = design_signature,
          .mode = mode_,
          .color_count = static_cast<std::uint16_t>(color_count_)};
}

// Fixes the number of colors: once section_ is records, take_color refuses more, so the offset
// that end_stitch_list derives from color_count_ stays right.
void design_assembler::start_stitch_list() {
  // Where the target can be patched, the stitch count, not known yet, is
  // written when it is, and the header's signature after everything else:
  // until then the file does not read as a design, so that one cut short,
  // by a signal or a crash, is never taken for a whole design.
  design_header placeholder = header();
  if (target_.can_patch()) placeholder.signature = 0;
  write(encode_design_header(placeholder));
  write(color_map_);
  color_map_ = {};
  if (target_.can_patch()) write(encode_stitch_count(0));
  section_ = section::records;
}

// Both branches give the same layout. A patchable target already has the records behind a count of
// 0, which is overwritten in place just past the color map; otherwise the count goes out first and
// the held records follow.
void design_assembler::end_stitch_list() {
  const auto count = encode_stitch_count(static_cast<std::uint16_t>(stitch_count_));
  if (target_.can_patch()) {
    target_.patch(design_header_size + std::uint64_t{color_count_} * color_map_entry_size, count);
  } else {
    write(count);
    write(held_records_);
    held_records_ = {};
  }
}

void design_assembler::take_record(const line_fields& fields, std::uint64_t line) {
  if (section_ > section::records) {
    refuse(line, a_type(fields.type) + " record after the " +
                     (section_ == section::bmp_name ? "BMP name" : "remark"));
  }
  if (section_ < section::records) start_stitch_list();
  // The bytes given, or zeros; then each field given sets its own bytes.
  std::array<std::uint8_t, stitch_record_size> raw{};
  if (fields.has(field::bytes)) {
    if (fields.bytes.size() != stitch_record_size) {
      refuse(line, "\"bytes\" of a record must be 18 hexadecimal digits");
    }
    std::copy(fields.bytes.begin(), fields.bytes.end(), raw.begin());
  } else if (fields.type == line_type::other) {
    refuse(line, "an other record needs \"bytes\"");
  }
  // A field wins over the same part of "bytes": if those hold kind 0 and the line also gives kind
  // 2, the record is stored with kind 2.
  stitch_record record = decode_stitch_record(raw);
  if (fields.has(field::x)) set_x_in_256ths(record, fields.x);
  if (fields.has(field::y)) set_y_in_256ths(record, fields.y);
  if (fields.has(field::kind)) record.kind = fields.kind;
  // A color change keeps its color in the byte that holds the fraction of x in a stitch.
  if (fields.has(field::color)) record.x_fraction = fields.color;
  if (fields.has(field::x_top)) record.x_top = fields.x_top;
  if (fields.has(field::y_top)) record.y_top = fields.y_top;
  // The kind is filled in only when no bytes are given. Bytes with another kind are left as they
  // are, and the class check below refuses the line.
  if (fields.type == line_type::color_change && !fields.has(field::bytes)) record.kind = 3;

  const record_class kind = classify(record);
  switch (fields.type) {
    case line_type::stitch:
      // A stitch line with neither kind nor bytes passes, as the zeros in raw give it kind 0.
      if (kind != record_class::coordinate) refuse(line, "a stitch has kind 0 or 2");
      if (stitch_count_ == 65535) refuse(line, "more than 65535 stitches");
      ++stitch_count_;
      trailing_record_line_ = 0;
      break;
    case line_type::color_change:
      if (kind != record_class::color_change) refuse(line, "a color_change has kind 3");
      break;
    default:
      if (kind != record_class::other_kind) {
        refuse(line, "an other record has a kind other than 0, 2 and 3");
      }
  }
  if (fields.type != line_type::stitch && trailing_record_line_ == 0) {
    trailing_record_line_ = line;
    trailing_record_type_ = fields.type;
  }
  const auto bytes = encode_stitch_record(record);
  if (target_.can_patch()) {
    write(bytes);
  } else {
    held_records_.insert(held_records_.end(), bytes.begin(), bytes.end());
  }
}

void design_assembler::take_bmp_name(const line_fields& fields) {
  std::array<std::uint8_t, bmp_name_size> raw{};
  if (fields.has(field::bytes)) {
    if (fields.bytes.size() != bmp_name_size) {
      throw line_error{0, "\"bytes\" of a bmp_name must be 26 hexadecimal digits"};
    }
    std::copy(fields.bytes.begin(), fields.bytes.end(), raw.begin());
  }
  if (fields.has(field::name)) {
    // The name arrives in the same string as a remark's text. The two cannot clash, because
    // check_fields lets no type of line have both.
    const std::string& name = fields.text;
    if (name.size() >= bmp_name_size) {
      throw line_error{0, "\"name\" must be at most 12 bytes, to leave room for its NUL"};
    }
    if (name.find('\0') != std::string::npos) throw line_error{0, "\"name\" holds a NUL"};
    std::copy(name.begin(), name.end(), raw.begin());
    // Needed when "bytes" is given as well, since raw is then not all zeros. The name "AB" sets
    // positions 0 to 2, and 3 to 12 keep what "bytes" put there.
    raw[name.size()] = 0;
  }
  write(raw);
}

void design_assembler::take_remark(const line_fields& fields) {
  // Equal covers both wrong cases, neither field and both. An empty "text" counts as given and
  // adds nothing to the file.
  if (fields.has(field::text) == fields.has(field::bytes)) {
    throw line_error{0, "a remark line has either \"text\" or \"bytes\""};
  }
  if (fields.has(field::text)) {
    write({reinterpret_cast<const std::uint8_t*>(fields.text.data()), fields.text.size()});
  } else {
    write(fields.bytes);
  }
}

}  // namespace stichel::pack
