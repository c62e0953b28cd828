// What tells one folder from another, however it is reached: for a walk
// that meets each folder once, through links that lead back.
#pragma once

#include <compare>
#include <cstdint>

namespace stichel::collection {

struct folder_identity {
  std::uint64_t device = 0, file = 0;
  auto operator<=>(const folder_identity&) const = default;
};

// The identity of the folder open as `fd`; false, with errno set, where it
// cannot be known.
bool identify_folder(int fd, folder_identity& identity);

}  // namespace stichel::collection
