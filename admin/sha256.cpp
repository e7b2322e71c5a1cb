// SHA-256 as FIPS 180-4 gives it: 512-bit blocks, the message padded with a 1 bit, zeros and its
// length in bits.
#include "admin/sha256.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "pc98/host.h"
#include "platform/platform.h"

namespace {
// One word for each of the 64 rounds in compress, used in this order; a single changed digit would
// alter the digests.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value. compress passes 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Serves one message: add any number of times, then finish once, since finish pads and so spends
// the state. Between calls filled is below 64, and the bytes of block from filled on are stale.
struct sha256_state {
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  unsigned char block[64];
  std::size_t filled = 0;
  std::uint64_t length = 0;  // bytes so far

  void compress() {
    // The first 16 words are the block's bytes read high byte first, so 01 02 03 04 gives
    // 0x01020304. The bytes are widened to unsigned before the shifts, as a byte of 0x80 or more
    // shifted by 24 would not fit an int.
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t)
      w[t] = std::uint32_t{block[4 * t]} << 24 | std::uint32_t{block[4 * t + 1]} << 16 |
             std::uint32_t{block[4 * t + 2]} << 8 | block[4 * t + 3];
    for (int t = 16; t < 64; ++t) {
      std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // k is the eighth working variable, since h already names the running hash.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; ++t) {
      std::uint32_t t1 =
          k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + round_constants[t] + w[t];
      std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
  }

  void add(const unsigned char* bytes, std::size_t count) {
    length += count;
    for (std::size_t i = 0; i < count; ++i) {
      block[filled++] = bytes[i];
      if (filled == 64) {
        compress();
        filled = 0;
      }
    }
  }

  std::string finish() {
    // The length is taken before the padding, as add counts the padding bytes too.
    std::uint64_t bits = length * 8;
    unsigned char pad = 0x80;
    add(&pad, 1);
    // Zeros run until 8 bytes are left for the length. A 3-byte message gets 52 of them; one of 60
    // bytes stands at 61 after the 0x80, so 3 zeros complete that block and 56 more go into
    // another.
    pad = 0;
    while (filled != 56) add(&pad, 1);
    unsigned char tail[8];
    // High byte first; these 8 bytes fill the block, so add compresses it and h is final.
    for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add(tail, 8);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t word : h)
      for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 0xF];
    return hex;
  }
};
}  // namespace

std::string sha256_hex(const std::string& bytes) {
  sha256_state state;
  state.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return state.finish();
}

// A stop is taken between the blocks, as hashing is the start's longest step.
bool sha256_file_hex(const char* path, std::int64_t largest, std::string* hex) {
  const int fd = platform_open_own(path, largest);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fd < 0 ? nullptr : fdopen(fd, "rb"), std::fclose);
  if (!file) return false;
  sha256_state state;
  unsigned char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    state.add(buffer, got);
    host_take_stop();  // changed: a stop is taken while a large file is hashed, not after it
  }
  // fread returns 0 at the end and on an error alike; on an error hex is left as it was.
  if (std::ferror(file.get())) return false;
  *hex = state.finish();
  return true;
}
