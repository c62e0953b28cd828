/*
 * Keeps the record of what a gallery's pictures were drawn from, as text that one run writes and a
 * later run reads back. The two write functions lay out the first line and then one record per
 * design; picture_list::read takes the same fields in the same order, so a change to one side
 * needs the same change to the other. Reading is all or nothing: a first line that differs or a
 * record that does not parse leaves the list empty. picture_digest gives the value by which a
 * picture's bytes are compared with those listed.
 */
#include "gallery/picture_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>


namespace stichel::gallery {
namespace {

// Shared by the writer and the reader, so that the first line is compared with exactly what was
// written.
constexpr std::string_view head_start = "drawn by: ";

// Reads the whole file at `path` into `text`; false where it cannot.
bool read_whole(const std::string& path, std::string& text) {
  // With O_NOFOLLOW a symbolic link in the list's place fails to open, and so counts as no list.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char piece[64 * 1024];
  for (;;) {
    const ssize_t count = read(fd, piece, sizeof piece);
    // A read that a signal interrupts has taken nothing, so it is tried again rather than ending
    // the list early.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      close(fd);
      return false;
    }
    if (count == 0) break;
    text.append(piece, static_cast<std::size_t>(count));
  }
  close(fd);
  return true;
}

// Takes a number and the one space after it from the front of `text`.
template <typename number_type>
bool take_number(std::string_view& text, number_type& number, char end = ' ', int base = 10) {
  // On "17.05 " with '.' as the end, this reads 17 and leaves "05 " for the next call. Where the
  // end character is not the one asked for, `text` stays as it was but `number` may already be
  // set.
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  // The test for the end of the text must come before `*stop`, which would otherwise read past it;
  // a number that nothing follows is refused.
  if (error != std::errc() || stop == text.data() || stop == text.data() + text.size() ||
      *stop != end) {
    return false;
  }
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

bool take_picture(std::string_view& text, listed_picture& picture) {
  return take_number(text, picture.bytes) && take_number(text, picture.digest, ' ', 16);
}

}  // namespace

std::uint64_t picture_digest(std::string_view bytes) {
  // Eight bytes at a time, each word mixed in as in xxHash64's rounds, so
  // that a gallery's pictures are checked at the speed they are read.
  constexpr std::uint64_t prime_1 = 0x9e3779b185ebca87ULL, prime_2 = 0xc2b2ae3d27d4eb4fULL;
  // The length goes into the start value because the tail is filled up with zeros: "a" and "a"
  // followed by a zero byte have the same tail, 0x61, and differ only here.
  std::uint64_t digest = prime_1 ^ (bytes.size() * prime_2);
  const auto mix = [&digest](std::uint64_t word) {
    word *= prime_2;
    word = word << 31 | word >> 33;
    digest ^= word * prime_1;
    digest = (digest << 27 | digest >> 37) * prime_1 + prime_2;
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    // Putting the last byte in first makes the first byte the lowest, whatever the machine's byte
    // order. The cast keeps a byte above 0x7f from being widened as a negative number.
    for (int k = 7; k >= 0; --k) {
      word = word << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
    }
    mix(word);
  }
  // The bytes after the last whole word: of 20 bytes, two words are mixed above and bytes 16 to 19
  // here. Where none are left, a zero word is mixed in.
  std::uint64_t tail = 0;
  for (std::size_t k = bytes.size(); k > at; --k) {
    tail = tail << 8 | static_cast<unsigned char>(bytes[k - 1]);
  }
  mix(tail);
  digest ^= digest >> 33;
  digest *= prime_2;
  digest ^= digest >> 29;
  return digest;
}

void picture_list::read(const std::string& folder, std::string_view drawn_by) {
  // Cleared before anything can fail, so that each early return leaves an empty list; pointers
  // that find gave out before end here.
  designs_.clear();
  std::string text;
  if (!read_whole(folder + "/" + std::string(picture_list_name), text)) return;
  std::string_view rest = text;
  const std::size_t line_end = rest.find('\n');
  if (line_end == std::string_view::npos ||
      rest.substr(0, line_end) != std::string(head_start) + std::string(drawn_by)) {
    return;
  }
  rest.remove_prefix(line_end + 1);
  while (!rest.empty()) {
    drawn_design design;
    // The && stops at the first field that fails. The seconds end at '.', and being signed they
    // may start with a minus sign.
    bool whole = take_number(rest, design.number) &&
                 take_number(rest, design.size) &&
                 take_number(rest, design.changed.seconds, '.') &&
                 take_number(rest, design.changed.nanoseconds) &&
                 take_picture(rest, design.pictures[0]) && take_picture(rest, design.pictures[1]);
    // The path runs from here to the NUL, so spaces and newlines in it do no harm.
    const std::size_t end = rest.find('\0');
    whole = whole && end != std::string_view::npos && end != 0 && design.number != 0;
    if (!whole) {
      // A list cut short or changed is not trusted at all.
      designs_.clear();
      return;
    }
    // The key is a copy, since `rest` only views `text`, which is gone when read returns. Of two
    // records with the same path the later one stays.
    designs_.insert_or_assign(std::string(rest.substr(0, end)), design);
    rest.remove_prefix(end + 1);
  }
}

// The pointer is into the map and holds until the next read; null means that the path is not
// listed.
const drawn_design* picture_list::find(std::string_view path) const {
  const auto found = designs_.find(std::string(path));
  return found == designs_.end() ? nullptr : &found->second;
}

// `drawn_by` must hold no newline: read compares only up to the first one, and the list would
// never match.
void write_picture_list_head(listing_output& out, std::string_view drawn_by) {
  out.put_text(head_start);
  out.put_text(drawn_by);
  out.put_text("\n");
}

void write_drawn_design(listing_output& out, std::string_view path, const drawn_design& design) {
  // Room enough for any 64-bit value, at most 20 digits in base 10 and 16 in base 16, so to_chars
  // cannot fail here.
  char digits[24];
  const auto put_number = [&](std::uint64_t value, int base, char after) {
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, base);
    (void)error;
    out.put_text({digits, static_cast<std::size_t>(end - digits)});
    out.put_text({&after, 1});
  };
  put_number(design.number, 10, ' ');
  put_number(design.size, 10, ' ');
  // A time before 1970 is negative.
  if (design.changed.seconds < 0) out.put_text("-");
  put_number(static_cast<std::uint64_t>(design.changed.seconds < 0 ? -design.changed.seconds
                                                                   : design.changed.seconds),
             10, '.');
  // Nine digits, so that the time reads as a decimal.
  const std::string nanoseconds = std::to_string(design.changed.nanoseconds);
  // 5000 nanoseconds become "000005000", five zeros and four digits, which from_chars reads back
  // as 5000. The min keeps the subtraction from wrapping.
  out.put_text(std::string(9 - std::min<std::size_t>(9, nanoseconds.size()), '0'));
  out.put_text(nanoseconds);
  out.put_text(" ");
  for (const listed_picture& picture : design.pictures) {
    put_number(picture.bytes, 10, ' ');
    put_number(picture.digest, 16, ' ');
  }
  out.put_text(path);
  // The length is given because a view made from the literal alone would stop at the NUL and be
  // empty.
  out.put_text(std::string_view("\0", 1));
}

}  // namespace stichel::gallery
