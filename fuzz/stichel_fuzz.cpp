// Fuzz target: the whole listing, picture, summary and JSON dump on
// arbitrary bytes, as if they were a design file, with invariants that must
// hold for every input: the listing's lines are its own, every picture
// parses as XML, every painted picture reads back as a PNG of its size,
// every summary parses as JSON, and every dump that is complete packs back
// into the input, byte for byte.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSTICHEL_FUZZ=ON \
//         -DSTICHEL_SANITIZE=ON -DSTICHEL_TESTS=OFF
//   cmake --build build-fuzz --target stichel_fuzz
//   build-fuzz/stichel_fuzz -max_total_time=60 CORPUS_COPY fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include "support/memory_run.h"

namespace {

[[noreturn]] void broken(const char* invariant, std::string_view detail) {
  std::fprintf(stderr, "broken invariant: %s: %.*s\n", invariant, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

bool all_of(std::string_view text, bool (*accept)(char)) {
  for (const char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_field(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || c == ' '; }

// A decimal number as the listing writes it: no sign, no leading zero.
bool is_number(std::string_view text) {
  return !text.empty() && all_of(text, is_digit) && (text.size() == 1 || text[0] != '0');
}

// A coordinate: a number, then optionally a point and digits that do not
// end in 0.
bool is_coordinate(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return is_number(text);
  const std::string_view fraction = text.substr(point + 1);
  return is_number(text.substr(0, point)) && !fraction.empty() && all_of(fraction, is_digit) &&
         fraction.back() != '0';
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The BMP name's bytes go out as they are, line feeds included: accept a
// name of 1 to 13 bytes without NUL after which the listing ends or the
// remark begins.
bool skip_bmp_line(std::string_view& listing) {
  const std::string_view name_and_rest = listing.substr(5);
  for (std::size_t length = 1; length <= 13 && length < name_and_rest.size(); ++length) {
    const std::string_view rest = name_and_rest.substr(length + 1);
    if (name_and_rest[length] == '\n' &&
        name_and_rest.substr(0, length).find('\0') == std::string_view::npos &&
        (rest.empty() || starts_with(rest, "Remark:\n"))) {
      listing = rest;
      return true;
    }
  }
  return false;
}

// The listing, line by line, in the order of its sections; everything after
// "Remark:" is remark text.
void check_listing(std::string_view listing, int status) {
  enum { start, colors, stitches, trailer, remark } section = start;
  while (!listing.empty()) {
    if (section == stitches && starts_with(listing, "BMP: ")) {
      if (!skip_bmp_line(listing)) broken("a BMP name has 1 to 13 bytes", listing);
      section = trailer;
      continue;
    }
    const std::size_t end = listing.find('\n');
    if (end == std::string_view::npos) {
      if (section == remark) break;  // a remark ends with a line end of its own
      broken("every listing line ends with a line end", listing);
    }
    const std::string_view line = listing.substr(0, end);
    listing.remove_prefix(end + 1);
    if (section == remark) continue;

    if (section == start && starts_with(line, "mode: ")) {
      if (line != "mode: 9mm" && line != "mode: MAXI" && line != "mode: small frame" &&
          line != "mode: large frame") {
        broken("a mode line names a mode", line);
      }
    } else if (section == start && line.ends_with(" colors (red green blue):")) {
      section = colors;
    } else if (section == colors && starts_with(line, "color ") && line.size() >= 21 &&
               line[line.size() - 13] == ':') {
      std::string_view index = line.substr(6, line.size() - 6 - 13);
      if (index.size() == 2 && index[0] == ' ') index.remove_prefix(1);
      const std::string_view values = line.substr(line.size() - 11);
      if (!is_number(index) || !all_of(values, [](char c) { return is_digit(c) || c == ' '; })) {
        broken("a color line holds an index and three intensities", line);
      }
    } else if ((section == start || section == colors) && line.ends_with(" stitches") &&
               is_number(line.substr(0, line.size() - 9))) {
      section = stitches;
    } else if (section == stitches && starts_with(line, "Strange stitch record:")) {
      if (line.size() != 46 || !all_of(line.substr(22), is_field)) {
        broken("a strange-record line has 46 characters of fields", line);
      }
    } else if (section == stitches && starts_with(line, "color ")) {
      if (!is_number(line.substr(6))) broken("a color change names a number", line);
    } else if (section == stitches && line != "Remark:") {
      const std::size_t first = line.find(' '), last = line.rfind(' ');
      if (first == last || !is_coordinate(line.substr(0, first)) ||
          !is_coordinate(line.substr(first + 1, last - first - 1)) ||
          (line.substr(last + 1) != "0" && line.substr(last + 1) != "2")) {
        broken("a stitch line holds x, y and kind 0 or 2", line);
      }
    } else if ((section == stitches || section == trailer) && line == "Remark:") {
      if (status != 0) broken("a listing with a remark ran to its end", line);
      section = remark;
    } else {
      broken("every line is one of the listing's own", line);
    }
  }
  if (status == 0 && section < stitches) broken("a complete listing has its stitch section", "");
}

bool is_failure_report(std::string_view message) {
  for (const std::string_view context :
       {"read header: ", "read color map entry: ", "read stitch count: ", "read stitch: ",
        "read BMP file name: "}) {
    if (message == std::string(context) + "unexpected end of file") return true;
  }
  return message == "design.pcd does not appear to be a design file.";
}

void check_picture(const stichel::listing_result& picture, const stichel::listing_result& listed) {
  if (picture.message != listed.message || picture.status != listed.status) {
    broken("the picture fails as the listing does", picture.message);
  }
  const bool drawn = !picture.listing.empty();
  const bool refused = listed.status == 1 && listed.listing.empty() &&
                       (listed.message.starts_with("read header") ||
                        listed.message.ends_with("does not appear to be a design file."));
  if (drawn == refused) broken("a design is drawn, and only a design", picture.message);
  if (!drawn) return;
  xmlDoc* document = xmlReadMemory(picture.listing.data(), static_cast<int>(picture.listing.size()),
                                   "picture.svg", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (document == nullptr) broken("every picture parses as XML", picture.listing);
  xmlFreeDoc(document);
}

// The picture painted, 64 pixels on its longer side: it fails as the SVG
// does, and is a PNG that reads back at its size.
void check_painting(std::span<const std::uint8_t> design, const stichel::listing_result& picture) {
  const stichel::listing_result painted = stichel::paint_in_memory(design, {}, 64);
  if (painted.message != picture.message || painted.status != picture.status) {
    broken("the painting fails as the picture does", painted.message);
  }
  if (painted.listing.empty() != picture.listing.empty()) {
    broken("a design is painted, and only a design", painted.message);
  }
  if (painted.listing.empty()) return;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, painted.listing.data(), painted.listing.size()) ==
      0) {
    broken("every painting is a PNG", image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    broken("every painting reads back whole", image.message);
  }
  if (std::max(image.width, image.height) != 64 || std::min(image.width, image.height) == 0) {
    broken("a painting's longer side is its size", "");
  }
}

void check_summary(const stichel::listing_result& summary, const stichel::listing_result& listed) {
  if (summary.message != listed.message || summary.status != listed.status) {
    broken("the summary fails as the listing does", summary.message);
  }
  if (summary.status != 0) return;
  if (summary.listing.empty() || summary.listing.back() != '\n' ||
      summary.listing.find('\n') != summary.listing.size() - 1 ||
      !nlohmann::json::accept(summary.listing)) {
    broken("a summary is one line of JSON", summary.listing);
  }
}

void check_round_trip(std::span<const std::uint8_t> design, const stichel::listing_result& listed) {
  const stichel::listing_result dumped = stichel::dump_in_memory(design);
  if (dumped.message != listed.message || dumped.status != listed.status) {
    broken("the dump fails as the listing does", dumped.message);
  }
  const bool ended = dumped.listing.ends_with("{\"type\":\"end\"}\n");
  if (ended != (dumped.status == 0)) broken("only a complete dump has its end line", "");
  if (dumped.status != 0) return;
  const std::string_view original(reinterpret_cast<const char*>(design.data()), design.size());
  for (const bool patchable : {true, false}) {
    const stichel::listing_result packed = stichel::pack_in_memory(dumped.listing, patchable);
    if (packed.status != 0) broken("a complete dump packs", packed.message);
    if (packed.listing != original) broken("the dump packs into the input", dumped.listing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  stichel::memory_run_options from_pipe;
  from_pipe.pipe = true;
  const stichel::listing_result result = stichel::list_in_memory({data, size}, from_pipe);

  // A file, which is not read past its remark's text, and reads and writes
  // in small pieces must not change a byte of the outcome (only how far the
  // run read).
  stichel::memory_run_options small_pieces;
  small_pieces.read_size_limit = 7;
  small_pieces.output_buffer_size = 0;  // the smallest the writer takes
  const stichel::listing_result in_pieces = stichel::list_in_memory({data, size}, small_pieces);
  if (in_pieces.listing != result.listing || in_pieces.message != result.message ||
      in_pieces.status != result.status) {
    broken("the outcome does not depend on the size of reads and writes", in_pieces.listing);
  }

  if (result.status != 0 && result.status != 1) broken("the status is 0 or 1", "");
  check_listing(result.listing, result.status);
  if (result.status == 0) {
    if (!result.message.empty()) broken("a complete listing has no message", result.message);
    if (result.bytes_read != size) broken("a complete listing drains its pipe", "");
  } else if (!is_failure_report(result.message)) {
    broken("a failure has its report", result.message);
  }

  const stichel::listing_result picture = stichel::draw_in_memory({data, size}, {});
  check_picture(picture, in_pieces);
  check_painting({data, size}, picture);
  check_summary(stichel::summarise_in_memory({data, size}), in_pieces);
  check_round_trip({data, size}, in_pieces);
  return 0;
}
