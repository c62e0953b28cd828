// What the pictures of a gallery were drawn from, so that a run over a
// gallery it made before takes over the pictures of the designs that have
// not changed rather than draw them again.
//
// The list, a file of the gallery, begins with a line that says what drew
// the pictures: the tool's version and everything that decides how they
// look. Then, for each design with pictures in gallery order: its number
// in that gallery, its file's size and modification time, the size and
// digest of each of its two pictures, and its path, ended by a NUL byte
// (a path holds any byte but NUL):
//
//   drawn by: stichel-gallery 1.1, ...\n
//   7 20431 1767225600.123456789 15012 9c0a...e1 48011 77f3...02 designs/rose.pcd\0
//
// A design is the same as before when its path, its size and its
// modification time, to the nanosecond, are; a picture is taken over only
// where it is in the old gallery still, of the size and digest listed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/output.h"

namespace stichel::gallery {

// The list's file, beside the index.
inline constexpr std::string_view picture_list_name = ".stichel-pictures";

// A picture as listed: its size and the digest of its bytes.
struct listed_picture {
  std::uint64_t bytes = 0, digest = 0;
  bool operator==(const listed_picture&) const = default;
};

// A 64-bit digest of a picture's bytes: enough to tell a picture changed
// or cut short from the one listed (no defence against one made to match).
std::uint64_t picture_digest(std::string_view bytes);

// When a file was last changed, from its status.
struct file_time {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const file_time&) const = default;
};

// One design of the list.
struct drawn_design {
  std::uint32_t number = 0;
  std::uint64_t size = 0;
  file_time changed;
  // The card's and the sheet's.
  std::array<listed_picture, 2> pictures;
};

// The list of a gallery made before.
class picture_list {
 public:
  // Reads the list of the gallery in `folder`. Where there is none, or it
  // was drawn otherwise than `drawn_by` says, or it cannot be read whole,
  // the list is empty: every picture is drawn again.
  void read(const std::string& folder, std::string_view drawn_by);

  // The design listed at `path`, or none.
  const drawn_design* find(std::string_view path) const;

  bool empty() const { return designs_.empty(); }

 private:
  std::unordered_map<std::string, drawn_design> designs_;
};

// The list's first line, and a design's record.
void write_picture_list_head(listing_output& out, std::string_view drawn_by);
void write_drawn_design(listing_output& out, std::string_view path, const drawn_design& design);

}  // namespace stichel::gallery
