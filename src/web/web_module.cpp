// The page's way into the tools: the functions that the page's script
// calls in the WebAssembly module. The script hands over a file's bytes and
// its name, opens it, then copies each part out of the module's memory as
// bytes, so that a download holds exactly the bytes that the tool writes.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "web/opened_design.h"

// The module's link keeps and exports these by name (src/web/CMakeLists.txt).
#define STICHEL_EXPORT __attribute__((used))

namespace {

// The largest file that the page opens. The page holds the file and every
// text of it at once, in a memory of at most 2 GiB: the listing and the
// JSON Lines of a stitch list of records of no known kind, the costliest
// file, come to 12 times its size, and each text takes up to twice its
// size while it grows. Such a file of 64 MiB opens; one of 96 MiB does not.
constexpr std::size_t largest_input = std::size_t{64} << 20;

std::vector<std::uint8_t> input;
std::string input_name;
stichel::web::opened_design opened;
stichel::web::catalogued_design catalogued;
std::string style;

template <class Container>
std::span<const std::byte> bytes_of(const Container& container) {
  return std::as_bytes(std::span(container.data(), container.size()));
}

// The parts by the numbers that the script asks for them by.
std::span<const std::byte> part(int which) {
  switch (which) {
    case 0:
      return bytes_of(opened.listing);
    case 1:
      return bytes_of(opened.picture);
    case 2:
      return bytes_of(opened.json_lines);
    case 3:
      return bytes_of(opened.facts);
    case 4:
      return bytes_of(opened.sequence);
    case 5:
      return bytes_of(opened.message);
    case 6:
      return bytes_of(opened.drawing);
    case 7:
      return bytes_of(opened.stops);
    case 8:
      if (style.empty()) style = stichel::web::sheet_style();
      return bytes_of(style);
    case 9:
      return bytes_of(opened.sequence_rows);
    case 10:
      return bytes_of(opened.sizing_rows);
    case 11:
      return bytes_of(opened.plan_picture);
    case 12:
      return bytes_of(opened.plan_drawing);
    case 13:
      return bytes_of(catalogued.record);
    case 14:
      return bytes_of(catalogued.drawing);
    default:
      return {};
  }
}

// Opens the file handed over by `open` (open_design, or sew_design) in
// place of the design opened before, and lets the file go: 0 when it was
// read whole, 1 when not, 2 when the memory could not hold it.
template <class Open>
int open_input(Open open) {
  int status = 2;
  try {
    opened = open(input, input_name);
    status = opened.message.empty() ? 0 : 1;
  } catch (const std::bad_alloc&) {
    opened = {};
  }
  std::vector<std::uint8_t>().swap(input);
  return status;
}

}  // namespace

extern "C" {

STICHEL_EXPORT std::size_t stichel_largest_input() { return largest_input; }

// Room for a file of `size` bytes, which the script copies there; null for
// a file larger than the page opens, or where the memory has no room. The
// design opened before is let go first, so that the two are never held
// at once.
STICHEL_EXPORT std::uint8_t* stichel_input(std::size_t size) {
  opened = {};
  if (size > largest_input) return nullptr;
  try {
    input.assign(size, 0);
  } catch (const std::bad_alloc&) {
    std::vector<std::uint8_t>().swap(input);
    return nullptr;
  }
  return input.data();
}

// Room for the file's name of `size` bytes of UTF-8.
STICHEL_EXPORT char* stichel_input_name(std::size_t size) {
  input_name.assign(size, '\0');
  return input_name.data();
}

// Opens the file handed over: 0 when it was read whole, else 1, as the
// tools' exit status; 2 when the memory could not hold what the page shows
// of it, which leaves no part.
STICHEL_EXPORT int stichel_open() { return open_input(stichel::web::open_design); }

// Opens the file handed over for the stitch player alone: the message,
// the drawings in both looks and the stops (parts 5, 6, 12 and 7), and no
// other part; the status as stichel_open's.
STICHEL_EXPORT int stichel_sew() { return open_input(stichel::web::sew_design); }

// Reads the file handed over as a folder's card needs it, named by its
// path within the folder: its search record and, unless `with_drawing` is
// 0, its drawing (parts 13 and 14); 2 when the memory could not hold
// them, which leaves neither.
STICHEL_EXPORT int stichel_catalogue(int with_drawing) {
  int status = 0;
  try {
    catalogued = stichel::web::catalogue_design(input, input_name, with_drawing != 0);
  } catch (const std::bad_alloc&) {
    catalogued = {};
    status = 2;
  }
  std::vector<std::uint8_t>().swap(input);
  return status;
}

STICHEL_EXPORT const std::byte* stichel_part(int which) { return part(which).data(); }

STICHEL_EXPORT std::size_t stichel_part_size(int which) { return part(which).size(); }

}
