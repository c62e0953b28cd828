/*
 * Copies what the source delivers on its way to the reader, until the part's end is set or the
 * copy outgrows its allowance; after either, reads only pass through.
 */
#include "tools/drawn_part.h"

namespace stichel::tool {

drawn_part_recorder::drawn_part_recorder(byte_source& source, std::size_t largest,
                                         std::size_t read_ahead)
    : source_(source), largest_(largest), read_ahead_(read_ahead) {
  // Room for the whole file at once, where it is one that the part may be.
  if (const std::optional<std::uint64_t> size = source.file_size()) {
    if (*size <= largest + read_ahead) kept_.reserve(static_cast<std::size_t>(*size));
  }
}

std::ptrdiff_t drawn_part_recorder::read_some(std::span<std::uint8_t> into) {
  const std::ptrdiff_t count = source_.read_some(into);
  if (count <= 0 || ended_ || too_large_) return count;
  const auto delivered = static_cast<std::size_t>(count);
  if (kept_.size() + delivered > largest_ + read_ahead_) {
    too_large_ = true;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::uint8_t>().swap(kept_);
    return count;
  }
  kept_.insert(kept_.end(), into.begin(), into.begin() + count);
  return count;
}

void drawn_part_recorder::end_at(std::uint64_t position) {
  if (ended_ || too_large_) return;
  ended_ = true;
  // With largest_ 100 and read_ahead_ 20, 115 kept bytes are cut to 90 by an end at 90, but all
  // dropped by one at 110.
  if (position > largest_) {
    too_large_ = true;
    std::vector<std::uint8_t>().swap(kept_);
  } else if (position < kept_.size()) {
    kept_.resize(static_cast<std::size_t>(position));
  }
}

std::optional<std::span<const std::uint8_t>> drawn_part_recorder::part() const {
  // With no end set, read-ahead cannot be told from the part, so anything over largest_ is
  // refused. The span points into kept_, which a later read may reallocate.
  if (too_large_ || (!ended_ && kept_.size() > largest_)) return std::nullopt;
  return std::span<const std::uint8_t>(kept_);
}

}  // namespace stichel::tool
