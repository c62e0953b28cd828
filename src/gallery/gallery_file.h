// A file of the gallery, new, written through the tools' writer; the loss
// of its output is reported as "write gallery: reason".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "text/output.h"

namespace stichel::gallery {

class gallery_file {
 public:
  // Creates `path`, which must not be there; throws write_failure.
  gallery_file(const std::string& path, std::span<char> buffer);
  ~gallery_file();
  gallery_file(const gallery_file&) = delete;
  gallery_file& operator=(const gallery_file&) = delete;

  listing_output& out() { return out_; }

  // Delivers what is held and tells how many bytes the file has.
  std::uint64_t written();

  // Delivers what is held and closes the file.
  void close_written();
  // Closes the file and removes it, for a picture that was never begun.
  void remove();

 private:
  std::string path_;
  int fd_;
  fd_sink sink_;
  listing_output out_;
};

}  // namespace stichel::gallery
