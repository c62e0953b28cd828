/*
 * Identifies a folder by fstat on its open descriptor, so the answer cannot shift if the path is
 * changed meanwhile.
 */
#include "collection/folder_identity.h"

#include <sys/stat.h>

namespace stichel::collection {

bool identify_folder(int fd, folder_identity& identity) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

}  // namespace stichel::collection
