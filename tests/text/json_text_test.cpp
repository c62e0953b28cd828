// JSON strings written into the writer's buffer.
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/output.h"

namespace stichel {
namespace {

// A run of escapes is written a block at a time into the room reserved for
// it: never past the buffer, wherever in it the run begins. The buffer is
// followed by guard bytes that must stay as they were.
TEST(JsonText, EscapesNeverWritePastTheBuffer) {
  constexpr std::size_t size = listing_output::minimum_buffer_size, guard_size = 64;
  std::string escaped;
  for (int i = 0; i < 300; ++i) escaped += "\\u0001";
  for (std::size_t start = 0; start < size; ++start) {
    SCOPED_TRACE(start);
    string_sink sink;
    std::vector<char> storage(size + guard_size, '#');
    listing_output out(sink, delivery::buffered, std::span<char>(storage.data(), size));
    out.put_text(std::string(start, 'y'));
    put_json_text(out, std::string(300, '\x01'));
    EXPECT_EQ(std::string(storage.end() - guard_size, storage.end()),
              std::string(guard_size, '#'));
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.text, std::string(start, 'y') + "\"" + escaped + "\"");
  }
}

}  // namespace
}  // namespace stichel
