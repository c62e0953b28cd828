// Fuzz target: stichel-pack on arbitrary text. It must never crash or hang;
// it fails with "-:LINE: message", or "write design: ..." never (memory
// does not fail); the design it makes is the same into a file and into a
// pipe, and dumps into lines that pack into the same design again.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSTICHEL_FUZZ=ON \
//         -DSTICHEL_SANITIZE=ON -DSTICHEL_TESTS=OFF
//   cmake --build build-fuzz --target stichel_pack_fuzz
//   build-fuzz/stichel_pack_fuzz -max_total_time=30 CORPUS_COPY fuzz/pack-corpus
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/memory_run.h"

namespace {

[[noreturn]] void broken(const char* invariant, std::string_view detail) {
  std::fprintf(stderr, "broken invariant: %s: %.*s\n", invariant, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// "-:LINE: message" with LINE a number from 1.
bool is_line_report(std::string_view message) {
  if (!message.starts_with("-:")) return false;
  const std::size_t digits_end = message.find_first_not_of("0123456789", 2);
  return digits_end != std::string_view::npos && digits_end > 2 && message[2] != '0' &&
         message.substr(digits_end).starts_with(": ") && message.size() > digits_end + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const stichel::listing_result into_file = stichel::pack_in_memory(text, true);
  const stichel::listing_result into_pipe = stichel::pack_in_memory(text, false);
  if (into_file.status != into_pipe.status || into_file.message != into_pipe.message) {
    broken("a file and a pipe fail alike", into_file.message + " / " + into_pipe.message);
  }
  if (into_file.status != 0) {
    if (!is_line_report(into_file.message)) broken("a refusal names its line", into_file.message);
    return 0;
  }
  if (into_file.listing != into_pipe.listing) broken("a file and a pipe get the same design", "");
  const std::span<const std::uint8_t> design(
      reinterpret_cast<const std::uint8_t*>(into_file.listing.data()), into_file.listing.size());
  const stichel::listing_result dumped = stichel::dump_in_memory(design);
  if (dumped.status != 0) broken("a packed design is a whole design", dumped.message);
  const stichel::listing_result again = stichel::pack_in_memory(dumped.listing, true);
  if (again.status != 0 || again.listing != into_file.listing) {
    broken("the dump of a packed design packs into it", dumped.listing);
  }
  return 0;
}
