// The BMP name and the remark: the last section of the walk (walk.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "format/design_file.h"
#include "format/records.h"

namespace stichel {

// A view that shows the remark's every byte, not only its text, takes it
// with remark_bytes(piece), in the file's order, instead of remark_text.
template <class View>
concept takes_remark_bytes = requires(View view, std::span<const std::uint8_t> piece) {
  view.remark_bytes(piece);
};

// The whole remark, to the end of the file, in the pieces it is read in.
template <class View>
void show_remark_bytes(design_file& file, View& view) {
  const std::uint64_t remark_start = file.position();
  std::span<const std::uint8_t> bytes = file.read_piece();
  if (!bytes.empty()) {
    view.remark_start();
    for (; !bytes.empty(); bytes = file.read_piece()) view.remark_bytes(bytes);
    view.remark_end();
  }
  if (file.read_failed()) file.report_short_read("read remark");
  view.end(file.position() - remark_start);
}

template <class View>
void show_remark_text(design_file& file, View& view);

template <class View>
void show_trailer(design_file& file, View& view) {
  const auto name = file.read_record<bmp_name_size>("read BMP file name");
  // A view that shows every byte of the field takes them before its text.
  if constexpr (requires { view.bmp_name_bytes(name); }) view.bmp_name_bytes(name);
  view.bmp_name(bmp_name_text(name));
  if constexpr (takes_remark_bytes<View>) {
    show_remark_bytes(file, view);
  } else {
    show_remark_text(file, view);
  }
}

template <class View>
void show_remark_text(design_file& file, View& view) {
  // The remark is the rest of the file. It is streamed rather than held, so
  // any size of remark costs the same memory, and a pipe, which has no
  // length, is read like a file.
  const std::uint64_t remark_start = file.position();
  const std::optional<std::uint64_t> remark_size = file.bytes_left();
  std::span<const std::uint8_t> bytes = file.read_piece();
  if (bytes.empty()) {
    if (file.read_failed()) file.report_short_read("read remark");
    view.end(0);
    return;
  }
  view.remark_start();
  bool text_ended = false;  // before the end of the file
  for (;;) {
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    const void* nul = std::memchr(text, 0, bytes.size());
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                       : bytes.size();
    const bool more = view.remark_text(std::string_view(text, length));
    if (!more || nul != nullptr) {
      text_ended = true;
      break;
    }
    bytes = file.read_piece();
    if (bytes.empty()) break;
  }
  // A read error ends the text read so far like the end of the file, and
  // is reported after it.
  view.remark_end();
  if (text_ended) {
    // The rest carries nothing. A regular file is not read further; a pipe
    // is drained, so that its writer is not cut off, once the view has
    // finished with the text.
    if (remark_size) {
      view.end(*remark_size);
      return;
    }
    while (!file.read_piece().empty()) {
    }
  }
  if (file.read_failed()) file.report_short_read("read remark");
  view.end(file.position() - remark_start);
}

}  // namespace stichel
