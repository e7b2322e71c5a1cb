/*
 * Turns OpenSSL's random bytes into URL-safe text, reduces a token to a digest of fixed length,
 * compares digests in constant time, and formats the wall clock as UTC text.
 */
#include "server/tokens.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <ctime>
#include <stdexcept>

#include "platform/platform.h"
#include "server/storage.h"

namespace server {

std::string random_id(int bytes) {
  unsigned char raw[64];
  if (bytes > int(sizeof raw) || RAND_bytes(raw, bytes) != 1) throw std::runtime_error("no random bytes");
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned bits = 0, held = 0;
  for (int i = 0; i < bytes; ++i) {
    held = (held << 8) | raw[i];
    bits += 8;
    while (bits >= 6) out += alphabet[(held >> (bits -= 6)) & 63];
  }
  // Leftover bits are padded with zeros on the right and no '=' follows: 16 bytes are 128 bits, so
  // 21 full characters and one more for the last 2 bits, 22 in all.
  if (bits) out += alphabet[(held << (6 - bits)) & 63];
  return out;
}

std::string token_hash(const std::string& token) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

bool same_hash(const std::string& a, const std::string& b) {
  // The sizes must agree first, because CRYPTO_memcmp reads a.size() bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string utc_now() {
  std::int64_t ms = platform_wall_ms();
  std::tm t = platform_utc_time(std::time_t(ms / 1000));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, int(ms % 1000));
  return text;
}

}  // namespace server
