// The name of a temporary file or folder made beside another, to be renamed
// over it: it must fit the file system's limit on a name wherever the name
// it is made beside does.
#pragma once

#include <string>
#include <string_view>

namespace stichel {

// PREFIX BASE SUFFIX for a temporary made beside `base` in `folder` ("" for
// the current folder), with BASE cut short, between characters, where the
// whole would be longer than the folder's file system takes.
std::string temporary_name(const std::string& folder, std::string_view prefix,
                           std::string_view base, std::string_view suffix);

}  // namespace stichel
