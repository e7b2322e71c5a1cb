// Writes DIGISUM.NUM: the practice block (3 rows) and the two halves (15 rows each), rows of
// 81 digits from 3 to 9, lines ending in CR LF. The digits come from a fixed-seed xorshift
// generator of its own, so every machine writes the same sheet.
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int digits_per_row = 81;
constexpr int block_sizes[] = {3, 15, 15};
// The practice begins with the example row that the explanation pages show.
constexpr const char* example_start = "7946386759856393";

class Xorshift32 {
 public:
  explicit Xorshift32(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_;
};

// A digit from 3 to 9 that differs from the one before it, as in the example row.
char next_digit(Xorshift32& random, char before) {
  for (;;) {
    char d = static_cast<char>('3' + random.next() % 7);
    if (d != before) return d;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sheet OUTPUT\n");
    return 64;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  Xorshift32 random(20240607);
  bool first_row = true;
  for (int rows : block_sizes) {
    std::fprintf(out, "%d %d\r\n", rows, digits_per_row);
    for (int r = 0; r < rows; ++r) {
      char row[digits_per_row + 1] = {};
      int k = 0;
      if (first_row) {
        std::memcpy(row, example_start, std::strlen(example_start));
        k = static_cast<int>(std::strlen(example_start));
        first_row = false;
      }
      for (; k < digits_per_row; ++k) row[k] = next_digit(random, k > 0 ? row[k - 1] : '\0');
      std::fprintf(out, "%s\r\n", row);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
