// Micro-benchmarks of the listing's hot pieces, on random values, so that a
// change to one of them can be judged without running the whole tool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "format/byte_source.h"
#include "format/design_file.h"
#include "text/line.h"
#include "text/number_format.h"
#include "text/output.h"
#include "format/records.h"
#include "views/listing_view.h"

namespace {

// Takes the listing and drops it, as fast as possible.
class discarding_sink final : public stichel::byte_sink {
 public:
  bool write_all(std::string_view bytes) override {
    // Marks the pointer as used, so the compiler can't drop the work that produced the text.
    benchmark::DoNotOptimize(bytes.data());
    return true;
  }
};

// Shared by the two line benchmarks below and allocated once, so neither times its allocation.
std::vector<char> output_buffer(stichel::listing_output::default_buffer_size);

// The fixed seed gives the same 4096 values in every run, each from 0 to limit - 1, so limit must
// not be zero. Callers wrap their index with & 4095, which works because 4096 is a power of two:
// 4096 & 4095 is 0.
std::vector<std::uint32_t> random_values(std::uint32_t limit) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> values(4096);
  for (auto& value : values) value = random() % limit;
  return values;
}

void coordinate_notation(benchmark::State& state) {
  // Covers all 24 bits, 0 to 16777215: a fraction byte below a 16-bit whole number.
  const auto values = random_values(1u << 24);
  char text[stichel::coordinate_room];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(stichel::format_coordinate(text, values[i++ & 4095]));
    // Makes the compiler assume that text is read, so the stores into it can't be removed.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(coordinate_notation);

void decimal_in_width_five(benchmark::State& state) {
  // 0 to 65535 has one to five digits, and about 85% of the values have all five.
  const auto values = random_values(65536);
  char text[stichel::max_decimal_length];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(stichel::format_decimal(text, values[i++ & 4095], 5));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(decimal_in_width_five);

void strange_record_line(benchmark::State& state) {
  std::mt19937 random(9);
  std::vector<stichel::stitch_record> records(4096);
  for (auto& r : records) {
    // The kind may be any byte, even 0, 2 or 3, since the line is written here without sorting
    // records by kind.
    r = {.x_fraction = static_cast<std::uint8_t>(random()),
         .x_whole = static_cast<std::uint16_t>(random()),
         .x_top = static_cast<std::uint8_t>(random()),
         .y_fraction = static_cast<std::uint8_t>(random()),
         .y_whole = static_cast<std::uint16_t>(random()),
         .y_top = static_cast<std::uint8_t>(random()),
         .kind = static_cast<std::uint8_t>(random())};
  }
  discarding_sink sink;
  stichel::listing_output out(sink, stichel::delivery::buffered, output_buffer);
  std::size_t i = 0;
  for (auto _ : state) stichel::show_strange_record(out, records[i++ & 4095]);
  // Each line has 47 bytes: 23 of label, 23 of fields and spaces, and the line end.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 47);
}
BENCHMARK(strange_record_line);

void buffered_writer_lines(benchmark::State& state) {
  discarding_sink sink;
  stichel::listing_output out(sink, stichel::delivery::buffered, output_buffer);
  for (auto _ : state) {
    stichel::listing_line(out).text("color ").decimal(123).end();
  }
  // "color 123" and its line end make 10 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 10);
}
BENCHMARK(buffered_writer_lines);

// The whole walk and listing of a design of 65535 random colors and 65535
// random stitches, read from memory: the tool's work without its start,
// its reads and its writes.
void listing_of_largest_design(benchmark::State& state) {
  std::mt19937 random(1);
  // Signature 50, mode 1, then 65535 colors with the low byte first.
  std::vector<std::uint8_t> design{0x32, 1, 0xff, 0xff};
  for (int i = 0; i < 65535; ++i) {
    for (int part = 0; part < 3; ++part) design.push_back(static_cast<std::uint8_t>(random()));
    design.push_back(0);
  }
  design.insert(design.end(), {0xff, 0xff});
  for (int i = 0; i < 65535; ++i) {
    const std::uint16_t x = random() % 4000, y = random() % 4000;
    // Nine bytes per record, low byte first: x = 3000 (0x0bb8) is stored as b8, 0b. The kind is 0
    // or 2, so no color changes or strange records occur.
    design.insert(design.end(), {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(x),
                                 static_cast<std::uint8_t>(x >> 8), 0,
                                 static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(y >> 8), 0,
                                 static_cast<std::uint8_t>((random() & 1) * 2)});
  }
  // Thirteen zero bytes form an empty BMP name, and no remark follows.
  design.resize(design.size() + 13);
  std::vector<std::uint8_t> read_buffer(stichel::design_file::default_buffer_size);
  std::vector<char> buffer(256 * 1024);
  // The source and file are built anew in each pass, so each walk starts at the first byte; the
  // large buffers are reused.
  for (auto _ : state) {
    discarding_sink sink;
    stichel::listing_output out(sink, stichel::delivery::buffered, buffer);
    stichel::memory_source source(design);
    stichel::design_file file(source, "largest.pcd", read_buffer);
    stichel::list_design(file, out);
  }
  // Counts design bytes read, not listing bytes written as above.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * design.size()));
}
BENCHMARK(listing_of_largest_design)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
