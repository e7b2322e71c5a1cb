// Random identifiers and tokens, and what is kept of a token: its SHA-256 digest.
#pragma once
#include <string>

namespace server {

std::string random_id(int bytes);                  // base64url of that many random bytes (OpenSSL's generator)
std::string token_hash(const std::string& token);  // SHA-256 digest, raw bytes
std::string utc_now();                             // 2026-12-21T05:30:00.123Z

}  // namespace server
