#include <cstring>

#include "line.h"
#include "sections.h"

namespace stichel {

void show_trailer(design_file& file, listing_output& out) {
  const std::string_view name =
      bmp_name_text(file.read_record<bmp_name_size>("read BMP file name"));
  if (!name.empty()) listing_line(out).text("BMP: ").text(name).end();

  // The remark is the rest of the file. It is streamed rather than held, so
  // any size of remark costs the same memory, and a pipe, which has no
  // length, lists like a file. The text shown ends at the first NUL; the
  // rest is still read, so the whole file is consumed and a read error in it
  // is not missed.
  std::span<const std::uint8_t> bytes = file.read_available("read remark");
  if (bytes.empty()) return;
  listing_line(out).text("Remark:").end();
  bool text_ended = false;
  do {
    if (!text_ended) {
      const auto* text = reinterpret_cast<const char*>(bytes.data());
      const void* nul = std::memchr(text, 0, bytes.size());
      const std::size_t length =
          nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text)
                         : bytes.size();
      out.put_text(std::string_view(text, length));
      text_ended = nul != nullptr;
    }
    bytes = file.read_available("read remark");
  } while (!bytes.empty());
  listing_line(out).end();
}

}  // namespace stichel
