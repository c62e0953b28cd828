// The folder a gallery is written into, made whole or not at all.
//
// A gallery is written into a new folder beside the one asked for
// (DIR.tmp-XXXXXX) and put in its place only once every file in it is
// complete and on disk, so an interrupted run leaves the old gallery
// whole, and a finished run leaves nothing of it behind. An existing
// folder is replaced only when it is empty or carries the marker file that
// this tool puts in every gallery it makes and holds nothing but the
// files that the marker says are the gallery's own: the user's own files
// are never touched.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace stichel::gallery {

// The file that marks a folder as a gallery made by this tool.
inline constexpr std::string_view marker_name = ".stichel-gallery";

// What ended the writing of the gallery: "write gallery: reason".
struct write_failure {
  std::string message;
};

class staged_folder {
 public:
  // Checks `target` and makes the new folder beside it. A target that may
  // not be replaced is reported and ends the process before anything is
  // made; a failure to make the new folder throws write_failure.
  explicit staged_folder(std::string target);
  // Removes the new folder unless it was put in place.
  ~staged_folder();
  staged_folder(const staged_folder&) = delete;
  staged_folder& operator=(const staged_folder&) = delete;

  // The new folder, where the files go.
  const std::string& path() const { return staged_; }

  // Writes the marker, which tells that the gallery holds `designs`
  // designs; throws write_failure.
  void write_marker(std::uint32_t designs);

  // What brings everything in the new folder to disk: seconds for a large
  // gallery, and not to be cut short, so it owns all it uses and may be
  // left to finish alone while this folder is removed. It throws
  // write_failure.
  std::function<void()> bring_to_disk() const;

  // Checks the target again as at the start, puts the new folder in its
  // place, then removes the old gallery. Throws write_failure.
  void put_in_place();

 private:
  std::string target_, parent_, staged_;
  // The new folder, open from its making to its placing, so that it can be
  // removed even when the process may open no more files (ulimit -n): its
  // removal then needs no other descriptor than this one.
  int staged_fd_ = -1;
  bool placed_ = false;
};

// Creates `path` for writing, new, and returns its descriptor; throws
// write_failure.
int create_file(const std::string& path);

// Closes a file written in full; throws write_failure.
void close_file(int fd);

// "write gallery: what: reason" as a write_failure, `what` (a path, as a
// rule) shown on one line.
[[noreturn]] void throw_write_failure(std::string_view what, int error_number);

}  // namespace stichel::gallery
