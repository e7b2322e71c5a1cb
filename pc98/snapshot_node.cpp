// The composed screen written as a PNG file in the browser's build, where the script front runs under
// node and there is no libpng: node's zlib deflates the rows, and the few chunks around them are put
// together here (signature, IHDR, IDAT, IEND, each with its CRC).
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pc98/machine.h"
#include "pc98/screen_image.h"
#include "pc98/snapshot.h"

namespace {
constexpr int width = pc98_screen_width;
constexpr int height = pc98_screen_height;

// Rows of filter byte 0 and RGB, deflated by zlib; returns the bytes put in out, 0 on failure.
EM_JS(int, deflate_rows, (const std::uint8_t* rows, int length, std::uint8_t* out, int capacity), {
  try {
    var packed = require('zlib').deflateSync(HEAPU8.subarray(rows, rows + length));
    if (packed.length > capacity) return 0;
    HEAPU8.set(packed, out);
    return packed.length;
  } catch (e) {
    return 0;
  }
});

std::uint32_t crc_of(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t length) {
  put_u32(out, static_cast<std::uint32_t>(length));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + length);
  put_u32(out, crc_of(out.data() + start, out.size() - start));
}
}  // namespace

bool screen_write_png(const char* path) {
  std::vector<std::uint32_t> pixels(width * height);
  screen_compose(pixels.data());
  std::vector<std::uint8_t> rows;
  rows.reserve(height * (1 + width * 3));
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = pixels[y * width + x];
      rows.insert(rows.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                               static_cast<std::uint8_t>(p)});
    }
  }
  std::vector<std::uint8_t> packed(rows.size() + rows.size() / 100 + 1024);
  int packed_length =
      deflate_rows(rows.data(), static_cast<int>(rows.size()), packed.data(), static_cast<int>(packed.size()));
  if (packed_length <= 0) return false;
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter set 0, no interlace
  put_chunk(png, "IHDR", header.data(), header.size());
  put_chunk(png, "IDAT", packed.data(), static_cast<std::size_t>(packed_length));
  put_chunk(png, "IEND", nullptr, 0);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}
