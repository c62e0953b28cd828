/*
 * Joins three parts into one name and shortens only the middle one, counting in bytes.
 */
#include "text/temporary_name.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "text/json_text.h"

namespace stichel {

std::string temporary_name(const std::string& folder, std::string_view prefix,
                           std::string_view base, std::string_view suffix) {
  long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 both for an error and for a file system without a limit.
  if (longest <= 0) longest = NAME_MAX;
  // At least a byte of the base is kept.
  const std::size_t room =
      std::max<std::size_t>(static_cast<std::size_t>(longest), prefix.size() + suffix.size() + 1) -
      prefix.size() - suffix.size();
  // With a limit of 255, a prefix of 1 byte and a suffix of 7, room is 247.
  if (base.size() > room) {
    base = base.substr(0, room);
    base = base.substr(0, without_unfinished_sequence(base));
  }
  std::string name(prefix);
  name.append(base).append(suffix);
  return name;
}

}  // namespace stichel
