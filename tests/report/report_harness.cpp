/*
 * Calls report_main inside the test process and turns its two output streams into strings, so
 * tests need neither a child process nor redirection. run_report_on goes through write_file and
 * run_report; the scratch folder lives as long as the process. The readers open files in binary
 * mode, since the tests compare CR and LF exactly. Problems in reading or splitting are reported
 * as test failures here, and most helpers still return what they have.
 */
#include "tests/report/report_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "report/command_line.h"
#include "tests/support/memory_file.h"

namespace {

// Collects everything written to a FILE*.
class captured_stream {
 public:
  captured_stream() : file_(memory_file("")) {}
  ~captured_stream() {
    if (file_) std::fclose(file_);
  }
  std::FILE* file() { return file_; }
  std::string text() { return written_text(file_); }

 private:
  std::FILE* file_;
};

}  // namespace

report_run run_report(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{"sumchart"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into texts, which must not grow or change from here on. The closing null is
  // not counted in the argument count, as with a C main.
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  captured_stream out;
  captured_stream err;
  const int status = report_main(static_cast<int>(texts.size()), argv.data(), out.file(), err.file());
  // Both texts are copied out before the destructors close the streams.
  return {status, out.text(), err.text()};
}

report_run run_report_on(const std::string& bytes) {
  // Each call overwrites the same file, so one result file of this kind exists at a time.
  const std::filesystem::path path = scratch_folder() / "RUN1.exp";
  write_file(path, bytes);
  return run_report({path.string()});
}

std::vector<std::string> report_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find("\r\n", start);
    // A last piece without CR LF is reported and left out of the result; empty output gives no
    // lines and no failure.
    if (end == std::string::npos) {
      ADD_FAILURE() << "the report does not end with CR LF";
      break;
    }
    lines.push_back(out.substr(start, end - start));
    // Catches what the search for CR LF passes over: in "a", CR, CR, LF the pair is found at index
    // 2 and the line keeps a stray CR.
    if (lines.back().find_first_of("\r\n") != std::string::npos)
      ADD_FAILURE() << "bare CR or LF in line " << lines.size();
    start = end + 2;
  }
  return lines;
}

std::string read_fixture(const std::string& name) {
  std::ifstream file(std::string(REPORT_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file) << "no fixture " << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::filesystem::path scratch_folder() {
  struct folder {
    std::filesystem::path path;
    // The process id keeps test processes that run side by side out of each other's files.
    folder() : path(std::filesystem::temp_directory_path() / ("sumchart-test-" + std::to_string(getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~folder() {
      // The overload with an error code does not throw for file system errors; an exception
      // leaving a destructor would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const folder scratch;
  return scratch.path;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT leaves only this function, so the caller goes on after a failed write.
  ASSERT_TRUE(file) << "cannot write " << path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "no file " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

table csv_rows(const std::string& text) {
  table rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes commas and line ends are plain text. For "O""NEIL" the quote after O is
    // followed by another, so one is kept and both are consumed; the last quote has no partner and
    // closes the field, giving O"NEIL.
    if (quoted) {
      if (c != '"')
        field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"')
        field += text[++i];
      else
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      row.push_back(field);
      field.clear();
      if (c == '\r') {
        rows.push_back(row);
        row.clear();
        ++i;
      }
    } else {
      EXPECT_NE(c, '\n') << "a bare line feed outside quotes";
      field += c;
    }
  }
  EXPECT_TRUE(row.empty() && field.empty()) << "the last line does not end with CR LF";
  return rows;
}

// Needs a heading row and a line number within the table. Fields beyond the headings are left out,
// and of two equal headings the later one wins.
std::map<std::string, std::string> by_heading(const table& rows, std::size_t line) {
  std::map<std::string, std::string> fields;
  for (std::size_t i = 0; i < rows[0].size(); ++i)
    fields[rows[0][i]] = i < rows[line].size() ? rows[line][i] : "(missing)";
  return fields;
}
