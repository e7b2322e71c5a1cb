/*
 * Builds a whole archive in one string. For each entry the local header, the name and the deflated
 * bytes go to the output, while its directory record gathers in a second string. After the last
 * entry that directory is appended, then the end record that tells where it starts.
 */
#include "server/zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace server {
namespace {

void put16(std::string& out, unsigned v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Raw deflate (no zlib header), as a zip's method 8 holds it.
std::string deflated(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: cannot deflate");
  // deflateBound gives room for the worst case, so the single Z_FINISH call can end the stream;
  // any result but Z_STREAM_END is a failure.
  std::string out(deflateBound(&z, uLong(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("zlib: cannot deflate");
  return out;
}

}  // namespace

std::string zip_archive(const std::vector<zip_entry>& entries, std::time_t when) {
  std::tm t{};
  gmtime_r(&when, &t);
  unsigned dos_time = unsigned(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  // Years count from 1980 and earlier ones become 0: 21 December 2026 gives 46 << 9 | 12 << 5 |
  // 21.
  unsigned dos_date = unsigned(std::max(0, t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
  if (entries.size() > 0xFFFF) throw std::runtime_error("more files than a zip holds");
  std::string out, central;
  for (const zip_entry& e : entries) {
    std::string packed = deflated(e.bytes);
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), uInt(e.bytes.size())));
    // 30 is the fixed part of a local header: 4 signature bytes and the 26 that common writes.
    if (e.bytes.size() > 0xFFFFFFF0u || out.size() + packed.size() + e.name.size() + 30 > 0xFFFFFFF0u)
      throw std::runtime_error("more bytes than a zip holds");
    // Taken before the header is appended, since the directory must point at the header's first
    // byte.
    std::uint32_t offset = std::uint32_t(out.size());
    // The same fields in the local header and in the central directory's entry.
    auto common = [&](std::string& to) {
      put16(to, 20);      // version needed: deflate
      put16(to, 0x0800);  // the name is UTF-8
      put16(to, 8);       // deflated
      put16(to, dos_time);
      put16(to, dos_date);
      put32(to, crc);
      put32(to, std::uint32_t(packed.size()));
      put32(to, std::uint32_t(e.bytes.size()));
      put16(to, unsigned(e.name.size()));
      put16(to, 0);  // no extra field
    };
    put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += packed;
    put32(central, 0x02014b50);
    put16(central, 3 << 8 | 20);  // made on Unix: the attributes below are its mode
    common(central);
    put16(central, 0);  // no comment
    put16(central, 0);  // disk 0
    put16(central, 0);  // internal attributes
    // The Unix mode goes in the upper 16 bits: a regular file, rw-r--r--.
    put32(central, 0100644u << 16);
    put32(central, offset);
    central += e.name;
  }
  std::uint32_t at = std::uint32_t(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk, then entries in total: equal, as there is only one disk.
  put16(out, unsigned(entries.size()));
  put16(out, unsigned(entries.size()));
  put32(out, std::uint32_t(central.size()));
  put32(out, at);
  put16(out, 0);
  return out;
}

}  // namespace server
