/*
 * Supplies the words of a picture, from a text set or from the built-in English table. The reader
 * finds the set's file, checks each "plot." line against the English words for that key, and hands
 * the set over only when every key is there. The lookup then takes a key's words, falling back on
 * English, and fills in the {values}. Because a set must use the same {values} as the English,
 * callers can pass the same ones whatever the language.
 */
#include "report/picture_words.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/platform.h"

namespace {

// Every key of the picture with its English words, the picture's words before text sets.
const std::pair<const char*, const char*> english[] = {
    {"plot.answers_axis", "answers per row"},
    {"plot.rows_axis", "row within its block"},
    {"plot.wrong_axis", "wrong"},
    {"plot.before_first", "before the first block"},
    {"plot.practice", "practice"},
    {"plot.first_half", "first half"},
    {"plot.second_half", "second half"},
    {"plot.block", "block {number}"},
    {"plot.rest", "rest"},
    {"plot.title", "Work curve: {name}, {file}"},
    {"plot.no_name", "(no name)"},
    {"plot.age", "age {age}"},
    {"plot.sex", "sex {sex}"},
    {"plot.female", "female"},
    {"plot.male", "male"},
    {"plot.other", "other"},
    {"plot.row_limit", "row limit {ticks} ticks ({seconds} s)"},
    {"plot.work_curve", "work curve: answers per row"},
    {"plot.incomplete", "incomplete"},
    {"plot.block_mean", "mean {mean} \xC2\xB7 {wrong} wrong"},
    {"plot.point", "{block}, row {row}: {answers} answers, {wrong} wrong"},
    {"plot.cut_off", ", cut off"},
    {"plot.no_answers", "no answers in this file"},
    {"plot.legend_answers", "answers per row"},
    {"plot.legend_wrong", "wrong answers per row (right axis)"},
    {"plot.legend_mean", "mean of the block"},
    {"plot.group_title", "Work curve of {files} result files"},
    {"plot.study", "Study: {files} result files"},
    {"plot.study_details",
     "mean answers per row, {band} as a band, every file's curve faint behind; rows cut off left out"},
    {"plot.not_read", "{files} not read"},
    {"plot.band_sd",
     "\xC2\xB1"
     "1 SD (n \xE2\x88\x92 1)"},
    {"plot.band_ci", "95 % confidence interval of the mean"},
    {"plot.band_ci_short", "95 % CI of the mean"},
    {"plot.files_a_row", "n {files} files a row"},
    {"plot.group_point", "{block}, row {row}: mean {mean}, SD {spread}, n {files}"},
    {"plot.spread", "{sd}, 95 % CI {low} to {high}"},
    {"plot.no_files", "no result file could be read"},
    {"plot.legend_group_mean", "mean per row"},
    {"plot.legend_each", "each result file"},
};

// Null means that the key does not exist, which is how the reader recognises a misspelt one.
const char* english_of(const std::string& key) {
  for (const auto& [k, words] : english)
    if (key == k) return words;
  return nullptr;
}

// The names of the {values} in words, sorted.
std::vector<std::string> values_in(const std::string& words) {
  std::vector<std::string> names;
  for (std::size_t open = words.find('{'); open != std::string::npos; open = words.find('{', open + 1)) {
    const std::size_t close = words.find('}', open);
    // A brace that is never closed is plain text, not a value.
    if (close == std::string::npos) break;
    names.push_back(words.substr(open + 1, close - open - 1));
  }
  // Sorting lets a translation put its values in another order, while a value used twice still
  // shows up as a difference.
  std::sort(names.begin(), names.end());
  return names;
}

// What is wrong with a key's words: not UTF-8, a control character, other {values} than the English.
std::string words_fault(const std::string& words, const char* english_words) {
  for (std::size_t at = 0; at < words.size();) {
    const unsigned char lead = static_cast<unsigned char>(words[at]);
    // The lead byte tells how many continuation bytes follow: 0xE2 calls for two, so the loop then
    // moves on by three. Stray continuation bytes and leads that UTF-8 never uses give -1.
    const int extra = lead < 0x80                    ? 0
                      : lead >= 0xC2 && lead <= 0xDF ? 1
                      : lead >= 0xE0 && lead <= 0xEF ? 2
                      : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                     : -1;
    // Checked before the continuation bytes are read, so a character cut short at the end of the
    // words is refused without reading past them.
    if (extra < 0 || at + extra >= words.size()) return "not UTF-8";
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(words[at + k]) & 0xC0) != 0x80) return "not UTF-8";
    if (lead < 0x20 || lead == 0x7F) return "a control character";
    at += extra + 1;
  }
  if (words.empty()) return "has no words";
  // For the row limit's words the message reads "needs {seconds}{ticks}, each once", in sorted
  // order.
  if (values_in(words) != values_in(english_words)) {
    std::string need;
    for (const std::string& v : values_in(english_words)) need += "{" + v + "}";
    return need.empty() ? "takes no {value}" : "needs " + need + ", each once";
  }
  return "";
}

// A NAME is looked for here first, then in the installed data: DIGISUM_DATA, else the folder
// compiled in (the program's own on Windows, where the zip puts texts/ beside it).
std::string path_of(const std::string& choice, std::string* fault) {
  // "de.txt" and "./de" are files and are returned without a check that they exist; "de" is a NAME
  // and is searched for. A bare ".txt" is too short to be a file here and fails as a NAME because
  // of its dot.
  const bool file = choice.find('/') != std::string::npos || choice.find('\\') != std::string::npos ||
                    (choice.size() > 4 && choice.compare(choice.size() - 4, 4, ".txt") == 0);
  if (file) return choice;
  // With no dots or separators let through, a NAME cannot lead out of the texts folder.
  for (char c : choice)
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '-' && c != '_') {
      *fault =
          "no text set \"" + choice + "\": a NAME is letters, digits, - and _ (a file's name has a / or ends in .txt)";
      return "";
    }
  // A variable that is set but empty counts as not set.
  const char* over = std::getenv("DIGISUM_DATA");
  const std::string data = over && *over             ? over
                           : *DIGISUM_INSTALLED_DATA ? DIGISUM_INSTALLED_DATA
                                                     : platform_program_folder();
  const std::string here = "texts/" + choice + ".txt", installed = data + "/" + here;
  // Only existence is tested, so a set in the working directory hides the installed one even when
  // it cannot be read; the reader then reports that.
  if (access(here.c_str(), F_OK) == 0) return here;
  if (access(installed.c_str(), F_OK) == 0) return installed;
  *fault = "no text set \"" + choice + "\": neither " + here + " nor " + installed + " is there";
  return "";
}

}  // namespace

// changed: the picture's words may come from a text set, so that a lab's figure reads in its
// language; without one they stay the English ones, byte for byte.
bool report_read_picture_words(const std::string& choice, report_picture_words& words, std::string* fault) {
  const std::string path = path_of(choice, fault);
  // An empty path comes only with the fault already filled in.
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    *fault = "cannot read the text set " + path;
    return false;
  }
  // The lines as digisum reads them (docs/texts.md); digisum's own keys are its to check.
  report_picture_words read;
  std::map<std::string, int> line_of;
  std::string line;
  int number = 0;
  for (std::istringstream lines(bytes.str()); std::getline(lines, line);) {
    ++number;
    // A byte order mark left in place would become part of the first key, and that line would be
    // skipped as not being the picture's.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t key_end = line.find(' ');
    const std::string key = line.substr(0, key_end);
    // Other lines are passed over but still counted, so the numbers in messages match the file.
    if (key.compare(0, 5, "plot.") != 0) continue;
    const std::string where = "text set " + path + ":" + std::to_string(number) + ": " + key + ": ";
    const char* english_words = english_of(key);
    // The comma expression fills in the fault and returns false in one statement.
    if (!english_words) return *fault = where + "no such key", false;
    if (line_of.count(key))
      return *fault = where + "given twice (first on line " + std::to_string(line_of[key]) + ")", false;
    line_of[key] = number;
    // The words begin after the first space, and any further spaces belong to them. A key with no
    // space after it gets empty words, which words_fault refuses.
    read[key] = key_end == std::string::npos ? "" : line.substr(key_end + 1);
    const std::string what = words_fault(read[key], english_words);
    if (!what.empty()) return *fault = where + what, false;
  }
  // Goes through the table in order, so the first key missing there is the one named.
  for (const auto& [key, english_words] : english)
    if (!read.count(key)) {
      *fault = "text set " + path + ":" + std::to_string(number) + ": " + key +
               ": missing (the set ends at this line without it)";
      return false;
    }
  // The caller's words are replaced only now, so a fault of any kind leaves them as they were.
  words = read;
  return true;
}

// The key must be in the given words or in the English table, as a string cannot be made from a
// null pointer. "block {number}" with number "3" gives "block 3".
std::string report_picture_word(const report_picture_words& words, const char* key,
                                std::initializer_list<std::pair<const char*, std::string>> values) {
  const auto given = words.find(key);
  const std::string text = given != words.end() ? given->second : english_of(key);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {  // one pass, so that a value's own braces stay as they are
    // The closing brace is sought from the opening one on, so a stray "}" before it is copied as
    // text.
    const std::size_t open = text.find('{', at), close = text.find('}', open == std::string::npos ? at : open);
    if (open == std::string::npos || close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    const std::string name = text.substr(open + 1, close - open - 1);
    auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return name == v.first; });
    // A value the caller did not pass stays visible with its braces. What is inserted is not
    // searched again: in "{name}, {file}", a name that is itself "{file}" is printed as it stands.
    out += value != values.end() ? value->second : text.substr(open, close + 1 - open);
    at = close + 1;
  }
  return out;
}
