#include "report/subject.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

bool digits_only(const std::string& text, std::size_t most) {
  return text.size() <= most && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// digisum's name rule: the name's first three characters, an attempt of up
// to two digits, ".exp".
bool names_the_file(const std::string& name, const std::string& file) {
  const std::string prefix = name.substr(0, std::min<std::size_t>(3, name.size()));
  if (file.size() < prefix.size() + 4 || !file.starts_with(prefix) || !file.ends_with(".exp")) return false;
  return digits_only(file.substr(prefix.size(), file.size() - prefix.size() - 4), 2);
}

}  // namespace

report_subject report_subject_of(const std::string& header) {
  std::vector<std::string> fields(1);
  for (char c : header) {
    if (c == ',')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  const std::size_t count = fields.size();
  if (count < 6) {
    report_subject subject;
    std::string* in_order[] = {&subject.date, &subject.name, &subject.age, &subject.sex};
    for (std::size_t i = 1; i < count; ++i) *in_order[i - 1] = fields[i];
    return subject;
  }
  const auto join = [&](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += (i > from ? "," : "") + fields[i];
    return text;
  };
  // A comma among the name's first three characters is in the file name
  // too; so the name ends where digits for age and sex and a file name
  // made from the name follow.
  for (std::size_t end = 3; end + 3 <= count; ++end) {
    report_subject subject{fields[1], join(2, end), fields[end], fields[end + 1], join(end + 2, count)};
    if (digits_only(subject.age, 2) && digits_only(subject.sex, 1) && names_the_file(subject.name, subject.file))
      return subject;
  }
  // A header that digisum did not write so: the last three fields.
  return {fields[1], join(2, count - 3), fields[count - 3], fields[count - 2], fields[count - 1]};
}

std::string report_attempt(const report_subject& subject) {
  std::string attempt = subject.file;
  if (attempt.ends_with(".exp")) attempt.erase(attempt.size() - 4);
  const std::string prefix = subject.name.substr(0, std::min<std::size_t>(3, subject.name.size()));
  if (attempt.starts_with(prefix)) attempt.erase(0, prefix.size());
  return attempt;
}

namespace {

// The length of the UTF-8 sequence that starts at bytes[at], or 0 when none
// does or when it encodes a character that the output may not hold.
std::size_t utf8_sequence(const std::string& bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  std::size_t length;
  char32_t code;
  if (lead < 0x80) return (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7F ? 0 : 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool not_for_output = code <= 0x9F ||  // the C1 control characters
                              (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
  return overlong || not_for_output ? 0 : length;
}

}  // namespace

std::string report_utf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence(bytes, at);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++at;
    } else {
      text.append(bytes, at, length);
      at += length;
    }
  }
  return text;
}

std::string report_iso_datetime(const std::string& date) {
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Www Mmm dd hh:mm:ss yyyy
  if (date.size() != 24 || date[3] != ' ' || date[7] != ' ' || date[10] != ' ' || date[19] != ' ') return "";
  const std::string month = date.substr(4, 3);
  std::size_t index = 0;
  while (index < 12 && std::string_view(months + 3 * index, 3) != month) ++index;
  if (index == 12) return "";
  const auto digits = [&](std::size_t from, std::size_t count) {
    return digits_only(date.substr(from, count), count) && date.substr(from, count).size() == count;
  };
  if (!digits(8, 2) || !digits(11, 2) || date[13] != ':' || !digits(14, 2) || date[16] != ':' || !digits(17, 2) ||
      !digits(20, 4))
    return "";
  char text[24];
  std::snprintf(text, sizeof text, "%s-%02zu-%s", date.substr(20, 4).c_str(), index + 1, date.substr(8, 2).c_str());
  return std::string(text) + "T" + date.substr(11, 8);
}

std::string report_header_without_name(const std::string& header) {
  const report_subject subject = report_subject_of(header);
  const std::size_t comma = header.find(',');
  const std::string fixed = header.substr(0, comma);
  return fixed + "," + subject.date + ",," + subject.age + ",," + subject.file;
}
