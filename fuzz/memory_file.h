// The fuzz input as a read-only FILE*, as the readers take their files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// fmemopen refuses a size of 0, so an empty input reads as an empty file.
inline std::FILE* memory_file(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return std::fopen("/dev/null", "rb");
  return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}
