// The lines are parsed with simdjson's iterate_many, which parses a stream
// of many small documents at the speed of one large one, over windows of
// whole lines read into a fixed buffer, so that memory stays flat whatever
// the input's size. Only a line that iterate_many cannot take is parsed on
// its own, to report it with its number.
#include "pack/pack.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "pack/design_assembler.h"
#include "format/failure.h"
#include "pack/pack_lines.h"
#include "text/message_text.h"

namespace stichel {
namespace {

using namespace simdjson;
using pack::field;
using pack::line_error;
using pack::line_fields;
using pack::line_type;

// No line but one of blanks may be longer (its line feed aside): the
// longest that stichel-json writes is a remark of 64 KiB of control
// characters, each written as \u00XX, about 384 KiB.
constexpr std::size_t longest_line = 1024 * 1024;
// The window holds whole lines. iterate_many's batches are shorter than the
// longest line, so that its working memory stays in the cache; a line
// longer than a batch, such as a remark of many escapes, is parsed on its
// own.
constexpr std::size_t window_size = 2 * longest_line;
constexpr std::size_t batch_size = 256 * 1024;
// The input is read into the window in pieces of a batch, each still in the
// cache when it is parsed, until the window holds a line end: its memory is
// touched only as far as the longest line needs.
constexpr std::size_t read_size = batch_size;

// A JSON error that iterate_many met somewhere in a batch: the line is
// parsed on its own to tell which it is.
struct json_fault {
  error_code code;
};

// A key or type as the message shows it: one line, whatever it holds.
std::string quoted(std::string_view text) {
  constexpr std::size_t longest_shown = 40;
  return quoted_message_text(text, longest_shown);
}

[[noreturn]] void refuse(std::string message) { throw line_error{0, std::move(message)}; }

bool is_blank_character(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A line holds one object and nothing after it: its last character, blanks
// aside, closes the object.
bool ends_with_object(std::string_view line) {
  // Looked at from the end: find_last_not_of searches the set of blanks
  // for every character it passes.
  std::size_t length = line.size();
  while (length != 0 && (line[length - 1] == ' ' || line[length - 1] == '\t' ||
                         line[length - 1] == '\r')) {
    --length;
  }
  return length != 0 && line[length - 1] == '}';
}

[[gnu::always_inline]] inline std::uint64_t integer(ondemand::value& value, field f,
                                                    std::uint64_t largest) {
  std::uint64_t number = 0;
  const error_code error = value.get_uint64().get(number);
  if (error == INCORRECT_TYPE || error == NUMBER_OUT_OF_RANGE || error == NUMBER_ERROR ||
      (error == SUCCESS && number > largest)) {
    refuse(quoted(pack::field_names[static_cast<unsigned>(f)]) + " must be an integer from 0 to " +
           std::to_string(largest));
  }
  if (error != SUCCESS) throw json_fault{error};
  return number;
}

[[gnu::always_inline]] inline std::uint8_t byte_value(ondemand::value& value, field f) {
  return static_cast<std::uint8_t>(integer(value, f, 255));
}

// The text of a string without an escape, where it lies: stage 1 has
// checked the input's UTF-8 and found the closing quote. Empty when the
// token is not such a string.
[[gnu::always_inline]] inline std::optional<std::string_view> plain_string(const char* token) {
  if (*token != '"') return std::nullopt;
  std::size_t length = 1;
  while (token[length] != '"' && token[length] != '\\') ++length;
  if (token[length] == '\\') return std::nullopt;
  return std::string_view(token + 1, length - 1);
}

[[gnu::always_inline]] inline std::string_view string_value(ondemand::value& value, field f) {
  // Unescaping copies the text, in a call into the library: most strings
  // have nothing to unescape.
  if (const std::optional<std::string_view> plain = plain_string(value.raw_json_token().data())) {
    ondemand::raw_json_string skipped;
    if (const error_code error = value.get_raw_json_string().get(skipped); error != SUCCESS) {
      throw json_fault{error};
    }
    return *plain;
  }
  std::string_view text;
  const error_code error = value.get_string().get(text);
  if (error == INCORRECT_TYPE) {
    refuse(quoted(pack::field_names[static_cast<unsigned>(f)]) + " must be a string");
  }
  if (error != SUCCESS) throw json_fault{error};
  return text;
}

[[gnu::always_inline]] inline std::uint32_t coordinate(ondemand::value& value, field f) {
  // The number as written, for the rare number that lies on a half only
  // as a double.
  const std::string_view token = value.raw_json_token();
  double number = 0;
  const error_code error = value.get_double().get(number);
  std::uint32_t in_256ths = 0;
  if (error == INCORRECT_TYPE || error == NUMBER_ERROR ||
      (error == SUCCESS && !pack::coordinate_in_256ths(number, token, in_256ths))) {
    refuse(quoted(pack::field_names[static_cast<unsigned>(f)]) +
           " must be a number from 0 to 65535.99609375");
  }
  if (error != SUCCESS) throw json_fault{error};
  return in_256ths;
}

// Whether two short texts are the same, compared in place: a call to
// memcmp costs more than the comparison for every name of every line.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The type named: looked up by the name's length and first letter, then
// compared once, as it is for every line.
line_type type_of(std::string_view name) {
  line_type type = line_type::end;
  switch (name.size() << 8 | static_cast<unsigned char>(name.empty() ? 0 : name[0])) {
    case 6 << 8 | 'h':
      type = line_type::header;
      break;
    case 5 << 8 | 'c':
      type = line_type::color;
      break;
    case 6 << 8 | 's':
      type = line_type::stitch;
      break;
    case 12 << 8 | 'c':
      type = line_type::color_change;
      break;
    case 5 << 8 | 'o':
      type = line_type::other;
      break;
    case 8 << 8 | 'b':
      type = line_type::bmp_name;
      break;
    case 6 << 8 | 'r':
      type = line_type::remark;
      break;
    default:
      break;
  }
  if (!same_text(pack::type_name(type), name)) refuse("unknown type " + quoted(name));
  return type;
}

// The field named, found the same way; field_count when there is none.
constexpr auto field_count = static_cast<field>(pack::field_names.size());
field field_of(std::string_view key) {
  field f = field_count;
  switch (key.size() << 8 | static_cast<unsigned char>(key.empty() ? 0 : key[0])) {
    case 4 << 8 | 't':
      f = key[1] == 'y' ? field::type : field::text;
      break;
    case 7 << 8 | 'v':
      f = field::version;
      break;
    case 4 << 8 | 'm':
      f = field::mode;
      break;
    case 5 << 8 | 'i':
      f = field::index;
      break;
    case 3 << 8 | 'r':
      f = field::rgb;
      break;
    case 5 << 8 | 's':
      f = field::spare;
      break;
    case 1 << 8 | 'x':
      f = field::x;
      break;
    case 1 << 8 | 'y':
      f = field::y;
      break;
    case 4 << 8 | 'k':
      f = field::kind;
      break;
    case 5 << 8 | 'c':
      f = field::color;
      break;
    case 5 << 8 | 'x':
      f = field::x_top;
      break;
    case 5 << 8 | 'y':
      f = field::y_top;
      break;
    case 5 << 8 | 'b':
      f = field::bytes;
      break;
    case 4 << 8 | 'n':
      f = field::name;
      break;
    default:
      return field_count;
  }
  return same_text(pack::field_names[static_cast<unsigned>(f)], key) ? f : field_count;
}

// A short text as it lies in memory, 16 bytes read at once, and the mask
// that keeps just its bytes: names of up to 16 bytes, compared in two
// words rather than byte by byte.
struct text_words {
  std::uint64_t word[2]{}, mask[2]{};
  std::size_t size = 0;
};
constexpr text_words text_words_of(std::string_view text) {
  std::array<char, 16> bytes{}, mask{};
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[i] = text[i];
    mask[i] = static_cast<char>(0xff);
  }
  const auto half = [](const std::array<char, 16>& all, std::size_t first) {
    std::array<char, 8> part{};
    for (std::size_t i = 0; i < 8; ++i) part[i] = all[first + i];
    return std::bit_cast<std::uint64_t>(part);
  };
  return {{half(bytes, 0), half(bytes, 8)}, {half(mask, 0), half(mask, 8)}, text.size()};
}

// Whether the 16 bytes at `at` start with `text`.
[[gnu::always_inline]] inline bool starts_with_words(const char* at, const text_words& text) {
  std::uint64_t word[2];
  std::memcpy(word, at, sizeof word);
  return (((word[0] & text.mask[0]) ^ text.word[0]) | ((word[1] & text.mask[1]) ^ text.word[1])) == 0;
}

// Each field's name and its closing quote.
constexpr std::size_t field_name_count = pack::field_names.size();
constexpr auto quoted_field_names = [] {
  std::array<text_words, field_name_count> names{};
  for (std::size_t f = 0; f < field_name_count; ++f) {
    std::array<char, 16> quoted{};
    const std::string_view name = pack::field_names[f];
    for (std::size_t i = 0; i < name.size(); ++i) quoted[i] = name[i];
    quoted[name.size()] = '"';
    names[f] = text_words_of(std::string_view(quoted.data(), name.size() + 1));
  }
  return names;
}();

// The field that each first letter can begin; field_count for none.
// "type" and "text", "x" and "x_top", "y" and "y_top" share theirs.
constexpr auto field_by_first_letter = [] {
  std::array<field, 256> table{};
  table.fill(field_count);
  for (std::size_t f = 0; f < field_name_count; ++f) {
    const auto letter = static_cast<unsigned char>(pack::field_names[f][0]);
    if (table[letter] == field_count) table[letter] = static_cast<field>(f);
  }
  return table;
}();

// The field that a key names where it is written without an escape, read
// where it lies: `key` is what follows its opening quote, with at least 16
// bytes readable, as the window and a line parsed on its own are padded.
// Its first letters pick the one name it can be, and one comparison checks
// the name and its closing quote. field_count where it is not plainly a
// field's name; the key is then unescaped and looked up by name, which
// finds the same fields.
[[gnu::always_inline]] inline field plain_field(const char* key) {
  field f = field_by_first_letter[static_cast<unsigned char>(key[0])];
  if (f == field_count) return f;
  if (f == field::type && key[1] != 'y') f = field::text;
  if (f == field::x && key[1] != '"') f = field::x_top;
  if (f == field::y && key[1] != '"') f = field::y_top;
  return starts_with_words(key, quoted_field_names[static_cast<unsigned>(f)]) ? f : field_count;
}

// Each type's name in its quotes.
constexpr std::size_t type_count = static_cast<std::size_t>(line_type::end) + 1;
constexpr auto quoted_type_names = [] {
  std::array<text_words, type_count> names{};
  for (std::size_t t = 0; t < type_count; ++t) {
    std::array<char, 16> quoted{};
    const std::string_view name = pack::type_name(static_cast<line_type>(t));
    quoted[0] = '"';
    for (std::size_t i = 0; i < name.size(); ++i) quoted[i + 1] = name[i];
    quoted[name.size() + 1] = '"';
    names[t] = text_words_of(std::string_view(quoted.data(), name.size() + 2));
  }
  return names;
}();

// The type that each letter after the opening quote can begin, or
// type_count for none; "color" and "color_change" share theirs.
constexpr auto type_by_first_letter = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(type_count);
  for (std::size_t t = type_count; t-- > 0;) {
    table[static_cast<unsigned char>(pack::type_name(static_cast<line_type>(t))[0])] =
        static_cast<std::uint8_t>(t);
  }
  return table;
}();

// The type that a string token names, quotes and all, where it is written
// without an escape; empty where it is not plainly a type's name. The
// token is followed by at least 16 readable bytes, as `key` above.
[[gnu::always_inline]] inline std::optional<line_type> plain_type(std::string_view token) {
  if (token.size() < 2) return std::nullopt;
  std::size_t t = type_by_first_letter[static_cast<unsigned char>(token[1])];
  if (t == type_count) return std::nullopt;
  if (t == static_cast<std::size_t>(line_type::color) && token.size() != 7) {
    t = static_cast<std::size_t>(line_type::color_change);
  }
  // Through data(): g++ 12 folds this table's operator[] and that of the
  // field names, of another size, into one, then warns of a read past the
  // end of the smaller.
  const text_words& name = quoted_type_names.data()[t];
  if (token.size() != name.size || !starts_with_words(token.data(), name)) {
    return std::nullopt;
  }
  return static_cast<line_type>(t);
}

// The text of a string token between its quotes, where the token is just
// the string; a string of hexadecimal digits, checked by the decoding,
// has no escape.
[[gnu::always_inline]] inline std::string_view quoted_text(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return {};
  return token.substr(1, token.size() - 2);
}

// Moves past a string value read where it lies.
[[gnu::always_inline]] inline void skip_string(ondemand::value& value) {
  ondemand::raw_json_string skipped;
  if (const error_code error = value.get_raw_json_string().get(skipped); error != SUCCESS) {
    throw json_fault{error};
  }
}

// Reads the value of field `f` into `fields`; `key` is the key unescaped,
// which only a key that names no field (field_count) needs.
[[gnu::always_inline]] inline void read_field(field f, std::string_view key,
                                              ondemand::value& value, line_fields& fields) {
  if (f == field_count) refuse("unknown field " + quoted(key));
  if (fields.has(f)) refuse(quoted(pack::field_names[static_cast<unsigned>(f)]) + " is given twice");
  fields.present |= std::uint32_t{1} << static_cast<unsigned>(f);
  switch (f) {
    case field::type:
      // Most lines name their type plainly: it is matched where it lies.
      if (const std::optional<line_type> plain = plain_type(value.raw_json_token())) {
        skip_string(value);
        fields.type = *plain;
      } else {
        fields.type = type_of(string_value(value, f));
      }
      break;
    case field::version:
      fields.version = integer(value, f, UINT32_MAX);
      break;
    case field::index:
      fields.index = integer(value, f, 65535);
      break;
    case field::mode:
      fields.mode = byte_value(value, f);
      break;
    case field::spare:
      fields.spare = byte_value(value, f);
      break;
    case field::kind:
      fields.kind = byte_value(value, f);
      break;
    case field::color:
      fields.color = byte_value(value, f);
      break;
    case field::x_top:
      fields.x_top = byte_value(value, f);
      break;
    case field::y_top:
      fields.y_top = byte_value(value, f);
      break;
    case field::x:
      fields.x = coordinate(value, f);
      break;
    case field::y:
      fields.y = coordinate(value, f);
      break;
    case field::rgb: {
      // Six digits after # are decoded where they lie, and the string is
      // read as any other only where they are not.
      const std::string_view plain = quoted_text(value.raw_json_token());
      if (plain.size() == 7 && plain[0] == '#' && pack::decode_hex(plain.substr(1), fields.rgb)) {
        skip_string(value);
        break;
      }
      const std::string_view text = string_value(value, f);
      if (text.size() != 7 || text[0] != '#' || !pack::decode_hex(text.substr(1), fields.rgb)) {
        refuse("\"rgb\" must be # and six hexadecimal digits");
      }
      break;
    }
    case field::bytes:
      if (pack::decode_hex(quoted_text(value.raw_json_token()), fields.bytes) &&
          !fields.bytes.empty()) {
        skip_string(value);
        break;
      }
      if (!pack::decode_hex(string_value(value, f), fields.bytes)) {
        refuse("\"bytes\" must be hexadecimal digits, two for each byte");
      }
      break;
    case field::name:
    case field::text:
      fields.text.assign(string_value(value, f));
      break;
  }
}

// Reads one parsed line into `fields`.
template <class Document>
void read_line(Document& document, line_fields& fields) {
  fields.present = 0;
  ondemand::object object;
  const error_code error = document.get_object().get(object);
  if (error == INCORRECT_TYPE) refuse("a line must be a JSON object");
  if (error != SUCCESS) throw json_fault{error};
  for (auto member : object) {
    if (const error_code e = member.error(); e != SUCCESS) throw json_fault{e};
    // Taken where it is rather than copied out: the copy of the field's
    // parts costs more than the rest of its reading.
    ondemand::field& entry = member.value_unsafe();
    // The key, likewise, is matched where it lies, and unescaped only
    // where it is not plainly a field's name.
    field f = plain_field(entry.key().raw());
    std::string_view key;
    if (f == field_count) {
      const std::optional<std::string_view> plain = plain_string(entry.key().raw() - 1);
      if (plain) {
        key = *plain;
      } else if (const error_code e = entry.unescaped_key().get(key); e != SUCCESS) {
        throw json_fault{e};
      }
      f = field_of(key);
    }
    ondemand::value value = entry.value();
    read_field(f, key, value, fields);
  }
  if (!fields.has(field::type)) refuse("a line needs \"type\"");
}

// iterate_many can run stage 1 of the next batch in a thread of its own,
// but it would start that thread, and allocate its parser, for every
// window: in the calling thread a window costs less.
ondemand::parser unthreaded_parser() {
  ondemand::parser parser{batch_size};
  parser.threaded = false;
  return parser;
}

}  // namespace

struct pack_workspace::parts {
  ondemand::parser parser = unthreaded_parser();
  std::unique_ptr<ondemand::parser> line_parser;  // made when first needed
  std::string padded_line;
  // Zeroed by the system as it is touched, from the first piece read on: a
  // vector's own zeroing would touch every page of it before the first
  // read, though most inputs fill little of it.
  std::unique_ptr<char[], decltype(&std::free)> buffer{
      static_cast<char*>(std::calloc(window_size + SIMDJSON_PADDING, 1)), &std::free};
  line_fields fields;
};

pack_workspace::pack_workspace() : parts_(std::make_unique<parts>()) {
  if (parts_->buffer == nullptr) throw std::bad_alloc();
}
pack_workspace::~pack_workspace() = default;

namespace {

class line_packer {
 public:
  line_packer(std::string_view name, design_target& target, pack_workspace::parts& work)
      : name_(name),
        assembler_(target),
        fields_(work.fields),
        parser_(work.parser),
        line_parser_(work.line_parser),
        padded_line_(work.padded_line) {}

  // Packs the whole lines in `window`, which is followed by at least
  // SIMDJSON_PADDING readable bytes; its first line is line().
  void pack_window(std::string_view window);

  void finish() {
    report_errors([&] { assembler_.finish(line_ - 1); });
  }

  std::uint64_t line() const { return line_; }

  [[noreturn]] void report(std::uint64_t line, std::string_view message) const {
    const std::string number = std::to_string(line);
    fail_joined({name_, ":", number, ": ", message});
  }

 private:
  template <class Body>
  void report_errors(Body body) {
    try {
      body();
    } catch (const line_error& error) {
      report(error.line != 0 ? error.line : line_, error.message);
    }
  }

  // Parses the lines of `rest` one at a time.
  void pack_each_line(std::string_view rest);

  std::string_view name_;
  pack::design_assembler assembler_;
  line_fields& fields_;
  ondemand::parser& parser_;
  std::unique_ptr<ondemand::parser>& line_parser_;
  std::string& padded_line_;
  std::uint64_t line_ = 1;  // the number of the next line
};

void line_packer::pack_window(std::string_view window) {
  ondemand::document_stream stream;
  if (parser_.iterate_many(window.data(), window.size(), batch_size).get(stream) != SUCCESS) {
    pack_each_line(window);
    return;
  }
  std::size_t next = 0;  // where the next line begins
  for (auto it = stream.begin(); it != stream.end(); ++it) {
    auto document = *it;
    if (document.error() != SUCCESS) return pack_each_line(window.substr(next));
    // The first document of a batch is placed at the batch's start, which
    // may be the blank before it.
    std::size_t start = it.current_index();
    while (start < window.size() && is_blank_character(window[start])) ++start;
    if (start < next) {
      report(line_ - 1, "a line must hold one JSON object and nothing else");
    }
    // Blank lines before it.
    if (start != next) {
      line_ += static_cast<std::uint64_t>(
          std::count(window.begin() + static_cast<std::ptrdiff_t>(next),
                     window.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    }
    std::size_t end = window.find('\n', start);
    if (end == std::string_view::npos) end = window.size();
    // A line that is not one object alone is parsed on its own, to say
    // what is wrong with it.
    // From here the blank lines before it are counted: a line parsed on
    // its own is taken from its start.
    if (!ends_with_object(window.substr(start, end - start))) {
      return pack_each_line(window.substr(start));
    }
    try {
      read_line(document, fields_);
    } catch (const json_fault&) {
      return pack_each_line(window.substr(start));
    } catch (const line_error& error) {
      report(line_, error.message);
    }
    report_errors([&] { assembler_.take(fields_, line_); });
    next = std::min(end + 1, window.size());
    ++line_;
  }
  // What iterate_many left, such as a line that does not close its object.
  // Where that begins on a line already taken, after its object, the line
  // holds more than the object.
  const std::size_t unread = std::min(stream.truncated_bytes(), window.size());
  if (const std::size_t unread_start = window.size() - unread;
      unread_start < next && !is_blank(window.substr(unread_start, next - unread_start))) {
    report(line_ - 1, "a line must hold one JSON object and nothing else");
  }
  if (unread != 0 || !is_blank(window.substr(next))) {
    return pack_each_line(window.substr(next));
  }
  line_ += static_cast<std::uint64_t>(
      std::count(window.begin() + static_cast<std::ptrdiff_t>(next), window.end(), '\n'));
}

void line_packer::pack_each_line(std::string_view rest) {
  if (!line_parser_) line_parser_ = std::make_unique<ondemand::parser>(longest_line);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (is_blank(line)) {
      ++line_;
      continue;
    }
    if (line.size() > longest_line) report(line_, "the line is longer than 1 MiB");
    padded_line_.assign(line);
    padded_line_.append(SIMDJSON_PADDING, ' ');
    try {
      ondemand::document document;
      if (const error_code error =
              line_parser_->iterate(padded_line_.data(), line.size(), padded_line_.size())
                  .get(document);
          error != SUCCESS) {
        throw json_fault{error};
      }
      read_line(document, fields_);
      // Anything after the object is a location still in the line.
      if (document.current_location().error() == SUCCESS)
        refuse("a line must hold one JSON object and nothing else");
    } catch (const json_fault& fault) {
      report(line_, std::string("not valid JSON: ") + error_message(fault.code));
    } catch (const line_error& error) {
      report(line_, error.message);
    }
    report_errors([&] { assembler_.take(fields_, line_); });
    ++line_;
  }
}

}  // namespace

void pack_design(byte_source& input, std::string_view name, design_target& target) {
  pack_workspace workspace;
  pack_design(input, name, target, workspace);
}

void pack_design(byte_source& input, std::string_view name, design_target& target,
                 pack_workspace& workspace) {
  line_packer packer(name, target, workspace.get());
  char* const buffer = workspace.get().buffer.get();
  std::size_t filled = 0;
  bool at_end = false;
  bool in_blank_line = false;  // the buffer starts inside a line of blanks
  while (!at_end || filled != 0) {
    // A piece more, and more until the window holds a line end, unless it
    // is full or the input has ended.
    std::size_t read_now = 0;
    bool line_end_read = false;
    while (!at_end && filled < window_size && (read_now < read_size || !line_end_read)) {
      const std::ptrdiff_t count =
          input.read_some({reinterpret_cast<std::uint8_t*>(buffer) + filled,
                           std::min(read_size, window_size - filled)});
      if (count < 0) {
        if (errno == EINTR) continue;
        packer.report(packer.line(), std::string("read: ") + std::string(error_text(errno)));
      }
      if (count == 0) at_end = true;
      const auto length = static_cast<std::size_t>(std::max<std::ptrdiff_t>(count, 0));
      line_end_read = line_end_read || std::memchr(buffer + filled, '\n', length) != nullptr;
      filled += length;
      read_now += length;
    }
    std::string_view held(buffer, filled);
    if (in_blank_line) {
      // The rest of a line of blanks longer than the window, dropped up to
      // its line end, which the window counts.
      const std::size_t blanks = std::min(held.find('\n'), held.size());
      if (!is_blank(held.substr(0, blanks))) {
        packer.report(packer.line(), "the line is longer than 1 MiB");
      }
      in_blank_line = blanks == held.size() && !at_end;
      std::memmove(buffer, buffer + blanks, filled - blanks);
      filled -= blanks;
      held = std::string_view(buffer, filled);
      if (in_blank_line) continue;
    }
    std::size_t window = held.size();
    if (!at_end) {
      const std::size_t last_line_end = held.rfind('\n');
      if (last_line_end == std::string_view::npos) {
        // Only a line of blanks may be longer: it takes no memory.
        if (!is_blank(held)) packer.report(packer.line(), "the line is longer than 1 MiB");
        in_blank_line = true;
        filled = 0;
        continue;
      }
      window = last_line_end + 1;
    }
    packer.pack_window(held.substr(0, window));
    std::memmove(buffer, buffer + window, filled - window);
    filled -= window;
  }
  packer.finish();
}

}  // namespace stichel
