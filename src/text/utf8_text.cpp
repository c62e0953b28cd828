/*
 * Cleans one whole text with a fresh cleaner; without finish(), a sequence cut off at the end
 * would vanish.
 */
#include "text/utf8_text.h"

namespace stichel {

std::string xml_text(std::string_view bytes) {
  std::string text;
  xml_text_cleaner cleaner;
  const auto append = [&text](std::string_view piece) { text.append(piece); };
  cleaner.feed(bytes, append);
  cleaner.finish(append);
  return text;
}

}  // namespace stichel
