// A zip archive written in memory: each file deflated, its name UTF-8 (as the server chose it).
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace server {

struct zip_entry {
  std::string name, bytes;
};

// Throws std::runtime_error past what a zip without its 64-bit extension holds (65535 files, 4 GB).
std::string zip_archive(const std::vector<zip_entry>& entries, std::time_t when);

}  // namespace server
