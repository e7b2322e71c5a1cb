// SHA-256 (FIPS 180-4) of a file's bytes, for the session log to say which data a run used.
#pragma once
#include <string>

std::string sha256_hex(const std::string& bytes);          // 64 lowercase hex digits
bool sha256_file_hex(const char* path, std::string* hex);  // false when the file cannot be read
