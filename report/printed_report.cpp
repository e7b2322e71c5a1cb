#include "report/printed_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

// The report's output stream: every "\n" written as CR LF.
class dos_output {
 public:
  explicit dos_output(std::FILE* out) : out_(out) {}

  // Formatted text of a bounded length (the header text is at most 77 characters).
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    std::va_list args;
    va_start(args, format);
    const int size = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (size > 0) write(line, std::min<std::size_t>(size, sizeof line - 1));
  }

  // Text of any length without a line end, written as it stands: nothing is
  // allocated while the report is printed, so it never stops half-way for memory.
  void text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), out_); }

  // n blanks; nothing when n is 0 or less.
  void spaces(long long n) {
    static const char blanks[] = "                                ";
    constexpr long long chunk = sizeof blanks - 1;
    for (; n > 0; n -= chunk) std::fwrite(blanks, 1, static_cast<std::size_t>(n < chunk ? n : chunk), out_);
  }

 private:
  void write(const char* text, std::size_t size) {
    const char* end = text + size;
    while (text < end) {
      const char* line_end = static_cast<const char*>(std::memchr(text, '\n', end - text));
      if (!line_end) {
        std::fwrite(text, 1, end - text, out_);
        return;
      }
      std::fwrite(text, 1, line_end - text, out_);
      std::fwrite("\r\n", 1, 2, out_);
      text = line_end + 1;
    }
  }

  std::FILE* out_;
};

void report_print_opening(dos_output& out, const report_result& result, bool printer) {
  if (printer) out.printf("\x1b\x0f");  // ESC SI: condensed characters on the printer
  out.spaces(10);
  out.printf("*** SUMMARY REPORT *** sumchart\n");
  out.printf("  (%s)\n", result.header.c_str());
}

// The slots past the filled ones print as empty rows.
const chart_slot& slot_at(const report_result& result, std::size_t slot) {
  static const chart_slot unfilled;
  return slot < result.slots.size() ? result.slots[slot] : unfilled;
}

bool is_answer_line(const chart_slot& slot) { return !slot.ruler && !slot.text.empty(); }

void report_print_table(dos_output& out, const report_result& result) {
  // The table grows with the data: every filled slot is shown, the last one
  // on the average line, and never fewer than the original 36 slots.
  // changed: a complete file's last row and final ruler were cut off by 36 slots.
  // changed: sums in 64 bits, so percentages keep their meaning past 327 wrong answers.
  const std::size_t slots = std::max<std::size_t>(chart_table_slots, result.slots.size());
  const std::size_t table = slots - 1;

  long long total_answers = 0;
  long long total_errors = 0;
  long long answer_lines = 0;
  for (std::size_t i = 0; i < table; ++i) {
    const chart_slot& slot = slot_at(result, i);
    total_answers += slot.amount;
    total_errors += slot.errors;
    if (is_answer_line(slot)) ++answer_lines;
  }
  // kept: the error total plus one is the divisor, so no row reaches 100.
  const long long errors_plus_one = total_errors + 1;

  long long label = 0;
  long long running_errors = 0;
  for (std::size_t i = 0; i < table; ++i) {
    const chart_slot& slot = slot_at(result, i);
    if (slot.ruler) {
      out.printf("   ");
      out.text(chart_text(slot));
      out.printf(" AMT ER ACC AC%%\n");
      label = 0;
      continue;
    }
    ++label;
    running_errors += slot.errors;
    out.printf("%2lld ", label);
    out.text(chart_text(slot));
    // kept: the blanks follow the width of the last S record of the file,
    // and an unfilled slot, having no end mark, comes out one blank short.
    out.spaces(result.width - slot.amount);
    out.printf("%3lld %2lld %3lld", slot.amount, slot.errors, running_errors);
    out.printf(" %3lld\n", running_errors * 100 / errors_plus_one);
  }

  // changed: the average divides by the answer lines, not by every slot; no answer gives 0, not
  // a division by zero.
  const long long average = answer_lines > 0 ? total_answers / answer_lines : 0;
  const long long error_figure = total_answers > 0 ? errors_plus_one * 100 / total_answers : 0;
  out.printf("AV ");
  out.text(chart_text(slot_at(result, table)));
  out.printf(" %3lld %2lld\n", average, error_figure);
}

}  // namespace

void report_print(std::FILE* out, const report_result& result, bool printer) {
  dos_output dos(out);
  report_print_opening(dos, result, printer);
  report_print_table(dos, result);
}
