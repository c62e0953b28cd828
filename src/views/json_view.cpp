#include "views/json_view.h"

#include <algorithm>
#include <cstring>

#include "text/json_text.h"
#include "format/walk.h"

namespace stichel {
namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

void json_view::bmp_name(std::string_view name) {
  // The name is kept when it is text that ends within the field; the bytes
  // are shown when the name is not, or when anything follows its NUL.
  const bool has_nul = name.size() < bmp_name_size;
  const bool shows_name = has_nul && is_valid_utf8(name);
  const bool rest_is_zero =
      has_nul && std::all_of(bmp_name_.begin() + static_cast<std::ptrdiff_t>(name.size()),
                             bmp_name_.end(), [](std::uint8_t byte) { return byte == 0; });
  out_.put_text(R"({"type":"bmp_name")");
  if (shows_name) {
    out_.put_text(R"(,"name":)");
    put_json_text(out_, name);
  }
  if (!shows_name || !rest_is_zero) {
    listing_line(out_).text(R"(,"bytes":)").quoted_hex(bmp_name_).keep();
  }
  listing_line(out_).text("}").end();
}

void json_view::remark_bytes(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::size_t taken = std::min(bytes.size(), remark_.size() - held_);
    std::memcpy(remark_.data() + held_, bytes.data(), taken);
    held_ += taken;
    bytes = bytes.subspan(taken);
    if (held_ < remark_.size()) return;
    // A full piece is cut between characters, so that text stays text.
    const std::size_t length = without_unfinished_sequence(as_text(remark_));
    put_remark_piece(length != 0 ? length : held_);
  }
}

void json_view::put_remark_piece(std::size_t length) {
  if (length == 0) return;
  const std::string_view piece = as_text(std::span(remark_).first(length));
  if (is_valid_utf8(piece)) {
    out_.put_text(R"({"type":"remark","text":)");
    put_json_text(out_, piece);
  } else {
    out_.put_text(R"({"type":"remark","bytes":")");
    put_hex_bytes(out_, std::span(remark_).first(length));
    out_.put_text("\"");
  }
  listing_line(out_).text("}").end();
  std::memmove(remark_.data(), remark_.data() + length, held_ - length);
  held_ -= length;
}

void dump_design(design_file& file, listing_output& out) {
  json_view view(out);
  walk_design(file, view);
}

}  // namespace stichel
