/*
 * Creates one new gallery file, buffers its output, and ends it either closed or removed.
 */
#include "gallery/gallery_file.h"

#include <unistd.h>

#include <cerrno>

#include "gallery/gallery_folder.h"

namespace stichel::gallery {

gallery_file::gallery_file(const std::string& path, std::span<char> buffer)
    : path_(path),
      fd_(create_file(path)),
      sink_(fd_),
      out_(sink_, delivery::buffered, buffer, "write gallery") {}

gallery_file::~gallery_file() {
  if (fd_ >= 0) close(fd_);
}

std::uint64_t gallery_file::written() {
  out_.deliver();
  // The file starts empty and is written in sequence, so the offset after delivery is its size.
  const off_t end = lseek(fd_, 0, SEEK_CUR);
  if (end < 0) throw_write_failure(path_, errno);
  return static_cast<std::uint64_t>(end);
}

void gallery_file::close_written() {
  out_.deliver();
  const int fd = fd_;
  // Cleared before close_file, which may throw, so that the destructor cannot close the number
  // again.
  fd_ = -1;
  close_file(fd);
}

void gallery_file::remove() {
  close(fd_);
  fd_ = -1;
  if (unlink(path_.c_str()) != 0) throw_write_failure(path_, errno);
}

}  // namespace stichel::gallery
