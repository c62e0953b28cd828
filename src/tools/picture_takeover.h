// The pictures of a gallery made before, taken over into the new one for
// each design that has not changed, rather than drawn again.
//
// A design has not changed when the old gallery's list (picture_list.h),
// drawn as this run draws, holds its path with the size and modification
// time that its file has now. Its pictures are then read from the old
// gallery and taken over only when each is of the size and digest listed:
// a picture changed or lost since is drawn again. What is taken over is
// linked into the new gallery, or copied where the file system links no
// files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collection/design_inputs.h"
#include "gallery/gallery_pages.h"
#include "gallery/picture_list.h"

namespace stichel::tool {

// What the list says of a design file of `status`: its size and time,
// for a regular file, or nothing (a pipe is never the same as before).
std::optional<gallery::drawn_design> listed_file(const struct stat& status);

class picture_takeover {
 public:
  // From the gallery in `old_folder`, whose list is `list` (empty for
  // none, or for --rebuild), whose sheets show their designs by `drawing`
  // as this run's do (the list says how they were drawn).
  picture_takeover(std::string old_folder, const gallery::picture_list& list,
                   gallery::sheet_drawing drawing)
      : old_folder_(std::move(old_folder)), list_(list), drawing_(drawing) {}

  // The design at `path` as the list has it, where it is as `now` says and
  // its files in the old gallery are as listed, which are then read into
  // `card` and `sheet` (the sheet's file, gallery_pages.h: none where it
  // is listed with no bytes, a sheet that carries no design) and their
  // sizes and digests filled into `now`; none where its pictures are to be
  // drawn.
  const gallery::drawn_design* unchanged(std::string_view path, gallery::drawn_design& now,
                                         std::string& card, std::string& sheet) const;

  // The designs of `inputs`, by their places, that are regular files not
  // listed as they are now: those whose pictures are to be drawn, as far
  // as their files' status tells before they are read.
  std::vector<std::size_t> designs_to_draw(const collection::design_inputs& inputs) const;

  // Puts the pictures of `before`, read as `card` and `sheet`, into
  // `designs` (the new gallery's folder of designs) as those of design
  // `number`; `buffer` is the writer's for a copy. Throws write_failure.
  void take(const gallery::drawn_design& before, std::uint32_t number,
            const std::string& designs, std::string_view card, std::string_view sheet,
            std::span<char> buffer) const;

 private:
  // The design listed at `path` where its file is as listed, or none.
  const gallery::drawn_design* listed_as(std::string_view path,
                                         const gallery::drawn_design& now) const;

  std::string old_folder_;
  const gallery::picture_list& list_;
  gallery::sheet_drawing drawing_;
};

}  // namespace stichel::tool
