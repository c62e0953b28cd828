// A folder removed with everything in it: an old gallery once its new one
// is in place, or a staged one that is given up.
//
// A file whose bytes have reached the disk costs about a tenth of a
// millisecond to remove on a file system that discards freed blocks at
// once, as the disk is told of each in turn, and a gallery holds
// thousands. Its names are removed from several threads at once, whose
// waits on the disk overlap.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

namespace stichel::gallery {

// A name in a folder, with its kind as the listing tells it: DT_REG,
// DT_DIR, DT_LNK and so on, or DT_UNKNOWN where the file system does not
// say, which lstat(2) then tells.
struct folder_entry {
  std::string name;
  unsigned char type;
};

// The entries of `folder` but "." and "..". False, with errno set, when
// the folder cannot be read. `folder_fd`, unless -1, is the folder open
// from its start, read in place of opening it again and closed here.
bool list_folder(const std::string& folder, std::vector<folder_entry>& entries,
                 int folder_fd = -1);

// Removes `folder` and everything in it; a link is removed, not followed.
// A folder is read whole, and closed, before what is in it goes, so that
// the removal needs no descriptor but `folder_fd` (as for list_folder)
// where the process may open no more. Returns 0, or the errno of the first
// failure in the order of the names, having removed all it could.
int remove_folder(const std::string& folder, int folder_fd = -1);

}  // namespace stichel::gallery
