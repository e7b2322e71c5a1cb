// The subject's details from a result file's header text, and the subject's
// bytes made fit for UTF-8 output.
#pragma once

#include <string>

// The H record's fields. The name may hold commas, so the header is split
// from both ends: the date is the field after the fixed text, the last three
// are age, sex and file name, and the name is everything between; but where
// the name's first three characters hold a comma, the file name does too, and
// the split is the one whose age and sex are digits and whose file name is
// made from the name. A header of fewer than six fields fills them in order.
struct report_subject {
  std::string date;
  std::string name;
  std::string age;
  std::string sex;
  std::string file;
};

report_subject report_subject_of(const std::string& header);

// The attempt as typed: digisum names the file after the first three
// characters of the name (the whole name when it is shorter), the attempt and
// ".exp", so the attempt is the file name less that prefix and ".exp", each
// taken off where it stands.
std::string report_attempt(const report_subject& subject);

// The bytes as valid UTF-8 that XML also takes: every byte of a sequence that
// is not UTF-8, every control character but tab, line feed and carriage
// return, and U+FFFE and U+FFFF become U+FFFD.
std::string report_utf8(const std::string& bytes);

// The H record's date ("Mon Jan 08 09:07:03 1990") as ISO 8601 local time
// without an offset ("1990-01-08T09:07:03"); empty when it is not of that form.
std::string report_iso_datetime(const std::string& date);

// The header with the name and sex fields emptied, for outputs that must not
// name the subject: "Digisum Test,<date>,,<age>,,<file>".
std::string report_header_without_name(const std::string& header);
