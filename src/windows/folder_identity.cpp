// A folder's identity on Windows: its volume's serial number and its file
// index, which the C library's fstat() does not give (its inode numbers
// are 16 bits, and 0).
#include "collection/folder_identity.h"

#include <windows.h>

#include <io.h>

#include <cerrno>

#include "windows/file_handle.h"

namespace stichel::collection {

bool identify_folder(int fd, folder_identity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(stichel::windows::handle_of(fd), &info) == 0) {
    errno = EIO;
    return false;
  }
  identity = {info.dwVolumeSerialNumber,
              std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  return true;
}

}  // namespace stichel::collection
