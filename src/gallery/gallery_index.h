// The index of a gallery and its search data, written as the designs are
// read: the cards go to a spool in the new folder, since each page of the
// index is headed with the counts of the whole gallery, known only at the
// end; the search's records go straight to their file, and its script,
// the same for every gallery, is written at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gallery/gallery_file.h"
#include "gallery/gallery_pages.h"

namespace stichel::gallery {

// What the index keeps of one design: its card and its search record,
// made where the design is read and added in gallery order.
struct index_entry {
  std::string card, search_record;
};

// Writes the card and the search record of `design` into `made`, whose
// strings are reused.
void make_index_entry(const entry& design, index_entry& made);

class index_writer {
 public:
  // Starts the spool and the search data in the new folder `folder`;
  // throws write_failure.
  explicit index_writer(const std::string& folder);

  // The card and the search record of the next design, in gallery order.
  void add(const index_entry& design);

  // Writes the pages of the index, removes the spool, ends the search's
  // records and writes its script; throws write_failure.
  void finish(std::uint32_t designs, std::uint32_t failures);

 private:
  std::string folder_, spool_path_;
  gallery_file spool_, search_;
  std::uint32_t entries_ = 0;
  // Where each full page's cards end in the spool.
  std::vector<std::uint64_t> page_ends_;
};

}  // namespace stichel::gallery
