// The floor for writing a listing: the finished listing copied from a file
// to standard output in 1 MiB blocks, after growing a pipe there to 1 MiB.
// Nothing that writes the same bytes into the same pipe can do much less
// work: a read and a write of each block, no formatting.
//
//   listing_floor FILE
//
// Built twice: as a program is linked by default (listing_floor_default),
// the floor the listing is judged by, and as the tools are, statically
// (listing_floor), which starts faster.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int block_size = 1 << 20;
char block[block_size];

bool write_all(const char* bytes, ssize_t count) {
  while (count > 0) {
    const ssize_t written = write(STDOUT_FILENO, bytes, static_cast<std::size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: listing_floor FILE\n");
    return 1;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (fcntl(STDOUT_FILENO, F_GETPIPE_SZ) >= 0 && fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < block_size) {
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, block_size);
  }
  for (;;) {
    const ssize_t count = read(fd, block, block_size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (count == 0) return 0;
    if (!write_all(block, count)) {
      std::perror("write");
      return 1;
    }
  }
}
