#include "report/session_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

// A line longer than any that digisum writes is skipped unread.
constexpr std::size_t longest_line = 64 * 1024;
constexpr int deepest = 16;

// Just enough JSON for the log: objects, arrays, strings, numbers, literals.
// Only strings and numbers are kept, by their dotted path.
class json_line {
 public:
  explicit json_line(const std::string& text) : text_(text) {}

  bool parse(std::map<std::string, std::string>& members) {
    members_ = &members;
    skip_blanks();
    if (!value("", 0)) return false;
    skip_blanks();
    return at_ == text_.size();
  }

 private:
  bool value(const std::string& path, int depth) {
    if (depth > deepest || at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return object(path, depth);
    if (c == '[') return array(path, depth);
    if (c == '"') {
      std::string text;
      if (!string(text, path)) return false;
      (*members_)[path] = text;
      return true;
    }
    for (const char* literal : {"true", "false", "null"}) {
      const std::string word = literal;
      if (text_.compare(at_, word.size(), word) == 0) {
        at_ += word.size();
        return true;
      }
    }
    return number(path);
  }

  bool object(const std::string& path, int depth) {
    ++at_;
    skip_blanks();
    if (take('}')) return true;
    for (;;) {
      skip_blanks();
      std::string key;
      if (at_ >= text_.size() || text_[at_] != '"' || !string(key, "")) return false;
      skip_blanks();
      if (!take(':')) return false;
      skip_blanks();
      if (!value(path.empty() ? key : path + "." + key, depth + 1)) return false;
      skip_blanks();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool array(const std::string& path, int depth) {
    ++at_;
    skip_blanks();
    if (take(']')) return true;
    for (;;) {
      skip_blanks();
      if (!value(path + "[]", depth + 1)) return false;
      skip_blanks();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  bool number(const std::string& path) {
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string("+-0123456789.eE").find(text_[at_]) != std::string::npos) ++at_;
    if (at_ == start) return false;
    (*members_)[path] = text_.substr(start, at_ - start);
    return true;
  }

  // Escapes undone, every \uXXXX (a surrogate pair as one character) as UTF-8. Where the text
  // holds \u0080 to \u00FF, as digisum wrote each byte of a name before its log was UTF-8, the
  // same escapes read as those bytes go to the member's key + "#bytes" too.
  bool string(std::string& out, const std::string& path) {
    ++at_;
    std::string bytes;
    bool byte_escapes = false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        if (byte_escapes && !path.empty()) (*members_)[path + "#bytes"] = bytes;
        return true;
      }
      if (c != '\\') {
        out += c;
        bytes += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      static const std::string plain = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
      if (const std::size_t i = plain.find(e); i != std::string::npos) {
        out += meant[i];
        bytes += meant[i];
        continue;
      }
      unsigned code = 0;
      if (e != 'u' || !hex4(code)) return false;
      if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        if (text_.compare(at_, 2, "\\u") != 0) return false;
        at_ += 2;
        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return false;
      }
      if (code >= 0x80 && code < 0x100) {
        byte_escapes = true;
        bytes += static_cast<char>(code);
      } else {
        bytes += utf8(code);
      }
      out += utf8(code);
    }
    return false;
  }

  bool hex4(unsigned& code) {
    if (at_ + 4 > text_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      const int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    return true;
  }

  static std::string utf8(unsigned code) {
    std::string out;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void skip_blanks() {
    while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos) ++at_;
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::map<std::string, std::string>* members_ = nullptr;
};

using members = std::map<std::string, std::string>;

// Each line of the log that holds needle and parses, in order; the others are
// not parsed, which keeps a long log quick to search.
template <typename Each>
void each_line(const std::filesystem::path& log, const std::string& needle, Each each) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(log.string().c_str(), "rb"), std::fclose);
  if (!file) return;
  std::string line;
  bool too_long = false;
  const auto end_line = [&] {
    members fields;
    if (!too_long && line.find(needle) != std::string::npos && json_line(line).parse(fields)) each(fields);
    line.clear();
    too_long = false;
  };
  std::vector<char> buffer(1 << 16);
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0;) {
    for (const char* at = buffer.data(); at < buffer.data() + got;) {
      const std::size_t left = static_cast<std::size_t>(buffer.data() + got - at);
      const char* feed = static_cast<const char*>(std::memchr(at, '\n', left));
      const std::size_t piece = feed ? static_cast<std::size_t>(feed - at) : left;
      if (line.size() + piece <= longest_line)
        line.append(at, piece);
      else
        too_long = true;
      at += piece;
      if (feed) {
        end_line();
        ++at;
      }
    }
  }
  if (!line.empty()) end_line();  // a last line without its line feed, as a run cut off leaves it
}

std::string member(const members& fields, const std::string& key) {
  const auto found = fields.find(key);
  return found == fields.end() ? "" : found->second;
}

// The bytes a text member stands for: its "_hex" twin where the writer gave one (bytes that were
// not UTF-8), else the text, or the bytes of an older log's \u00XX escapes.
bool member_holds(const members& fields, const std::string& key, const std::string& bytes) {
  if (const auto hex = fields.find(key + "_hex"); hex != fields.end()) {
    std::string decoded;
    for (std::size_t i = 0; i + 1 < hex->second.size(); i += 2)
      decoded += static_cast<char>(std::strtol(hex->second.substr(i, 2).c_str(), nullptr, 16));
    return decoded == bytes;
  }
  const auto text = fields.find(key);
  if (text == fields.end()) return false;
  return text->second == bytes || member(fields, key + "#bytes") == bytes;
}

// The "+09:00" that ends an ISO 8601 time, or nothing.
std::string utc_offset_of(const std::string& time) {
  if (time.size() < 6) return "";
  const std::string offset = time.substr(time.size() - 6);
  const auto digit = [&](std::size_t i) { return offset[i] >= '0' && offset[i] <= '9'; };
  if ((offset[0] != '+' && offset[0] != '-') || !digit(1) || !digit(2) || offset[3] != ':' || !digit(4) || !digit(5))
    return "";
  return offset;
}

}  // namespace

std::optional<std::string> report_json_member(const std::string& line, const std::string& key) {
  members fields;
  if (!json_line(line).parse(fields)) return std::nullopt;
  const auto found = fields.find(key);
  if (found == fields.end()) return std::nullopt;
  return found->second;
}

report_session report_session_of(const std::string& result_path, const std::string& header) {
  report_session session;
  const std::filesystem::path log = std::filesystem::path(result_path).parent_path() / "digisum.log";
  // A run may write several files' lines only by a later run of the same
  // header (a second attempt within the same second); the last one holds.
  // The header as JSON writes it, up to its first byte that JSON would
  // escape and at most through the date: only lines that hold it are parsed.
  std::size_t plain = 0;
  for (int commas = 0; plain < header.size() && commas < 2; ++plain) {
    const unsigned char c = static_cast<unsigned char>(header[plain]);
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') break;
    if (c == ',') ++commas;
  }
  each_line(log, header.substr(0, plain), [&](const members& fields) {
    if (member(fields, "event") == "file" && member_holds(fields, "header", header)) {
      session.found = true;
      session.run = member(fields, "run");
      session.utc_offset = utc_offset_of(member(fields, "time"));
    }
  });
  if (!session.found) return session;
  each_line(log, session.run, [&](const members& fields) {
    if (member(fields, "run") != session.run) return;
    const std::string event = member(fields, "event");
    if (event == "start") {
      const std::string limit = member(fields, "row_limit");
      char* end = nullptr;
      const long long value = std::strtoll(limit.c_str(), &end, 10);
      if (!limit.empty() && *end == '\0') session.row_limit = value;
      session.version = member(fields, "version");
      session.sheet_sha256 = member(fields, "sheet.sha256");
    } else if (event == "end") {
      session.ended = true;
      session.abort = member(fields, "abort");
    }
  });
  return session;
}
