#include "text/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace stichel {
namespace {

// The folder's file system takes names of 255 bytes, as most do.
TEST(TemporaryName, FitsTheLongestNameCutBetweenCharacters) {
  const std::string folder = ::testing::TempDir();
  std::string two_byte_characters;
  for (int i = 0; i < 127; ++i) two_byte_characters += "\xc3\xa9";
  const struct {
    std::string base, name;
  } cases[] = {
      {"design.pcd", ".design.pcd.XXXXXX"},
      {std::string(247, 'n'), "." + std::string(247, 'n') + ".XXXXXX"},
      {std::string(248, 'n'), "." + std::string(247, 'n') + ".XXXXXX"},
      {std::string(255, 'n'), "." + std::string(247, 'n') + ".XXXXXX"},
      // 247 bytes would end inside the 124th character.
      {two_byte_characters + "x", "." + two_byte_characters.substr(0, 246) + ".XXXXXX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base.size());
    EXPECT_EQ(temporary_name(folder, ".", c.base, ".XXXXXX"), c.name);
  }
}

}  // namespace
}  // namespace stichel
