// One walk of a design file, front to back, handing each thing it decodes
// to a view: the listing, the picture or the summary.
//
// The walk owns the reading rules: the order of the sections, where the
// stitch list ends, which records are strange, how the remark is read, and
// every failure with its context. A view only shows what it is handed and
// never reads the file. Views are template parameters, so the calls for
// each record are resolved, and inlined, at compile time.
//
// A view receives, in file order:
//   header(design_header)           the signature was accepted
//   color_map(color_count)          only when color_count is not 0
//   color(index, color_map_entry)   each entry of the map
//   stitch_list(stitch_count)
//   stitch(stitch_record)           each record of kind 0 or 2
//   color_change(stitch_record)     each record of kind 3
//   other_record(stitch_record)     each record of any other kind
//   strange_record(stitch_record)   after the record's own call, when strange
//   bmp_name(text)                  empty when the design names no picture
//   remark_start()                  at least one byte follows the BMP name
//   remark_text(text) -> bool       the remark's text, up to its first NUL,
//                                   in pieces; false when no more is wanted
//   remark_end()                    the remark's text has ended
//   end(remark_bytes)               the file has been read; remark_bytes is
//                                   the number of bytes after the BMP name
// A view that shows the raw bytes may also take:
//   record_bytes(bytes)             a record's 9 bytes, before its call
//   bmp_name_bytes(bytes)           the field's 13 bytes, before bmp_name
//   remark_bytes(piece)             instead of remark_text: every byte after
//                                   the BMP name, to the end of the file, in
//                                   pieces of any size (trailer.h)
// A failed read reports and does not return (failure.h): the view then gets
// no further call from the walk.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "format/color_map.h"
#include "format/design_file.h"
#include "format/failure.h"
#include "format/records.h"
#include "format/stitch_list.h"
#include "format/trailer.h"

namespace stichel {

// The remark's text, for a view that does not take every byte of it.
template <class View>
concept takes_remark_text = requires(View view, std::string_view text) {
  { view.remark_text(text) } -> std::same_as<bool>;
};

template <class View>
concept design_view = requires(View view, const design_header& header,
                               const color_map_entry& entry, const stitch_record& record,
                               std::string_view text) {
  view.header(header);
  view.color_map(std::uint16_t{});
  view.color(std::uint32_t{}, entry);
  view.stitch_list(std::uint16_t{});
  view.stitch(record);
  view.color_change(record);
  view.other_record(record);
  view.strange_record(record);
  view.bmp_name(text);
  view.remark_start();
  view.remark_end();
  view.end(std::uint64_t{});
} && (takes_remark_text<View> || takes_remark_bytes<View>);

template <design_view View>
void walk_design(design_file& file, View& view) {
  const design_header header =
      decode_design_header(file.read_record<design_header_size>("read header"));
  if (header.signature != design_signature) {
    fail_joined({file.path(), " does not appear to be a design file."});
  }
  view.header(header);
  if (header.color_count != 0) list_color_map(file, view, header.color_count);
  list_stitches(file, view);
  show_trailer(file, view);
}

}  // namespace stichel
