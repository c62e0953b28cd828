// Arbitrary bytes made into well-formed text.
//
// A design's BMP name and remark are bytes with no stated encoding. Valid
// UTF-8 passes unchanged; every byte that cannot begin or continue a valid
// sequence becomes U+FFFD, one for each maximal ill-formed part, as Unicode
// recommends. The decoder keeps an unfinished sequence between pieces, so a
// text streamed in pieces is cleaned exactly as if it came whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stichel {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

class utf8_decoder {
 public:
  // Calls accept(code_point, bytes) for each valid character, and
  // accept(replacement, {}) with replacement U+FFFD for each ill-formed part.
  template <class Accept>
  void feed(std::string_view bytes, Accept&& accept);

  // The end of the text: an unfinished sequence is ill-formed.
  template <class Accept>
  void finish(Accept&& accept) {
    if (pending_length_ != 0) {
      pending_length_ = 0;
      accept(replacement, std::string_view{});
    }
  }

  static constexpr std::uint32_t replacement = 0xFFFD;

  // No sequence is unfinished.
  bool idle() const { return needed_ == 0; }

 private:
  char pending_[4] = {};
  std::size_t pending_length_ = 0;  // bytes of an unfinished sequence
  std::size_t needed_ = 0;          // its continuation bytes still to come
  std::uint32_t code_point_ = 0;
  std::uint8_t lowest_ = 0x80, highest_ = 0xBF;  // the next byte's range
};

// Text for XML character data: & < > " ' as references, a carriage return
// as &#13; (a parser turns a raw one into a line feed), and what XML cannot
// hold or a reader would not see (control characters other than tab, line
// feed and carriage return, U+FFFE and U+FFFF, ill-formed UTF-8) as U+FFFD.
class xml_text_cleaner {
 public:
  // Calls write(piece) with the cleaned text of `bytes`.
  template <class Write>
  void feed(std::string_view bytes, Write&& write);
  template <class Write>
  void finish(Write&& write) {
    decoder_.finish([&](std::uint32_t, std::string_view) { write(replacement_character); });
  }

 private:
  utf8_decoder decoder_;
};

// The whole of `bytes` cleaned for XML character data.
std::string xml_text(std::string_view bytes);

template <class Accept>
void utf8_decoder::feed(std::string_view bytes, Accept&& accept) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (needed_ != 0) {
      if (byte < lowest_ || byte > highest_) {
        // The sequence so far is one ill-formed part; this byte starts anew.
        pending_length_ = needed_ = 0;
        lowest_ = 0x80;
        highest_ = 0xBF;
        accept(replacement, std::string_view{});
        continue;
      }
      pending_[pending_length_++] = static_cast<char>(byte);
      code_point_ = code_point_ << 6 | (byte & 0x3F);
      lowest_ = 0x80;
      highest_ = 0xBF;
      ++i;
      if (--needed_ == 0) {
        accept(code_point_, std::string_view(pending_, pending_length_));
        pending_length_ = 0;
      }
      continue;
    }
    if (byte < 0x80) {
      accept(std::uint32_t{byte}, bytes.substr(i, 1));
      ++i;
      continue;
    }
    ++i;
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed_ = 1;
      code_point_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed_ = 2;
      code_point_ = byte & 0x0F;
      if (byte == 0xE0) lowest_ = 0xA0;   // no overlong forms
      if (byte == 0xED) highest_ = 0x9F;  // no surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed_ = 3;
      code_point_ = byte & 0x07;
      if (byte == 0xF0) lowest_ = 0x90;   // no overlong forms
      if (byte == 0xF4) highest_ = 0x8F;  // nothing past U+10FFFF
    } else {
      accept(replacement, std::string_view{});
      continue;
    }
    pending_[0] = static_cast<char>(byte);
    pending_length_ = 1;
  }
}

namespace detail {

// A byte that goes into XML character data as it is.
inline bool is_plain_xml_byte(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (byte >= 0x20 && byte < 0x7F) return c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  return c == '\t' || c == '\n';
}

}  // namespace detail

template <class Write>
void xml_text_cleaner::feed(std::string_view bytes, Write&& write) {
  const auto character = [&](std::uint32_t code_point, std::string_view encoded) {
    switch (code_point) {
      case '&':
        write("&amp;");
        return;
      case '<':
        write("&lt;");
        return;
      case '>':
        write("&gt;");
        return;
      case '"':
        write("&quot;");
        return;
      case '\'':
        write("&apos;");
        return;
      case '\r':
        write("&#13;");
        return;
      case '\t':
      case '\n':
        write(encoded);
        return;
      default:
        break;
    }
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
    const bool allowed = !control && code_point != 0xFFFE && code_point != 0xFFFF &&
                         !encoded.empty();
    write(allowed ? encoded : replacement_character);
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain text, the most of any remark, goes out in whole runs.
    if (decoder_.idle()) {
      std::size_t end = i;
      while (end < bytes.size() && detail::is_plain_xml_byte(bytes[end])) ++end;
      if (end != i) {
        write(bytes.substr(i, end - i));
        i = end;
        continue;
      }
    }
    decoder_.feed(bytes.substr(i, 1), character);
    ++i;
  }
}

}  // namespace stichel
