// The design files of a run over many: the paths given, each folder among
// them walked for design files, or the paths of a list in a file.
//
// A folder gives every file under it whose name ends in ".pcd", in any
// case, its paths sorted byte for byte, so that a run over a folder has the
// same order wherever and whenever it runs. Symbolic links are followed,
// but no folder is walked twice, so a link that leads back up the tree
// ends no run. A folder that cannot be read is an input of its own, at its
// place in the order, that fails with the reason: the run goes on with the
// rest and shows the failure where that folder's designs would be. So is a
// link that cannot be followed, which may lead to a folder; a link that
// leads nowhere names nothing, unless its name is a design file's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stichel::collection {

// What ends the reading of a list: "LIST: reason" or "LIST:LINE: reason".
struct list_failure {
  std::string message;
};

class design_inputs {
 public:
  // Adds `path` as given: a folder (or a link to one) is walked, anything
  // else is taken as a design file, whatever its name.
  void add(std::string_view path);

  // Adds each path of the list in the file at `list` ("-" for standard
  // input) as add() does: one a line, or each ended by a NUL byte when
  // `nul_separated`. Empty entries name nothing and are passed over; a
  // line that holds a NUL byte, which no path can, is refused. Throws
  // list_failure.
  void add_list(const char* list, bool nul_separated);

  std::size_t size() const { return inputs_.size(); }
  // Valid while no input is added.
  const char* path(std::size_t index) const { return text_.data() + inputs_[index].path; }
  // Why the input cannot be read, such as "open folder: Permission
  // denied"; empty for a file to read.
  std::string_view failure(std::size_t index) const {
    const input& entry = inputs_[index];
    return {text_.data() + entry.failure, entry.failure_size};
  }

 private:
  struct input {
    std::size_t path;  // offsets into text_, of text ended by a NUL
    std::size_t failure;
    std::size_t failure_size;
  };
  struct walk;

  void add_input(std::string_view path, std::string_view failure = {});

  std::vector<char> text_;
  std::vector<input> inputs_;
};

// Whether a file of this name is taken from a folder as a design file.
bool has_design_name(std::string_view name);

}  // namespace stichel::collection
