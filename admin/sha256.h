// SHA-256 (FIPS 180-4) of a file's bytes, for the session log to say which data a run used.
#pragma once
#include <cstdint>
#include <string>

std::string sha256_hex(const std::string& bytes);  // 64 lowercase hex digits
// Of a regular file of at most `largest` bytes; false when it cannot be read or is none.
bool sha256_file_hex(const char* path, std::int64_t largest, std::string* hex);
