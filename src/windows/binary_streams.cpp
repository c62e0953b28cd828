// Every program's standard descriptors in binary, from its start: a
// listing's lines end in LF alone, a picture's bytes are its own, and a
// design read from standard input is read whole. Linked into the programs
// alone, not into the thumbnail handler, whose process's are not its own.
#include <fcntl.h>
#include <io.h>

namespace {

[[gnu::constructor]] void standard_streams_in_binary() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

}  // namespace
