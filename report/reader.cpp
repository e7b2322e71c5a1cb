#include "report/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "report/chart.h"

std::FILE *report_file = nullptr;
char report_record[report_record_size];
int report_length = 0;
char report_kind = 0;
int report_width = 0;
int report_row = 0;
int report_correct = 0;
int report_given = 0;
int report_pair = 0;
int report_time = 0;
std::string report_header;
std::FILE *report_out = nullptr;

namespace {

constexpr int end_of_file_byte = 0x1A;

// Every file is read with every field starting afresh.
void report_reset() {
    report_file = nullptr;
    std::memset(report_record, 0, sizeof report_record);
    report_length = 0;
    report_kind = 0;
    report_width = 0;
    report_row = 0;
    report_correct = 0;
    report_given = 0;
    report_pair = 0;
    report_time = 0;
    report_header.clear();
}

// The next character of a text-mode file: carriage returns are dropped and a
// 1Ah byte ends the file. The 1Ah byte is pushed back so that every later read
// ends there too.
int report_next_char(std::FILE *file) {
    int c;
    do
        c = std::getc(file);
    while (c == '\r');
    if (c == end_of_file_byte) {
        std::ungetc(c, file);
        return EOF;
    }
    return c;
}

// Column 1 is the line's first character; a column past the line's end
// counts as a blank, whatever an earlier, longer line left in the buffer.
char report_column(int column) {
    return column <= report_length ? report_record[column - 1] : ' ';
}

bool report_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void report_write(const char *text, std::size_t size) {
    const char *end = text + size;
    while (text < end) {
        const char *line_end = static_cast<const char *>(std::memchr(text, '\n', end - text));
        if (!line_end) {
            std::fwrite(text, 1, end - text, report_out);
            return;
        }
        std::fwrite(text, 1, line_end - text, report_out);
        std::fwrite("\r\n", 1, 2, report_out);
        text = line_end + 1;
    }
}

}  // namespace

std::string report_file_name(const char *argument) {
    std::string name = argument;
    if (name.size() < 4 || name[name.size() - 4] != '.')
        name += ".exp";
    return name;
}

std::string report_load(const std::string &name) {
    report_reset();
    report_file = std::fopen(name.c_str(), "rb");
    if (!report_file)
        return "cannot open " + name + ": " + std::strerror(errno);
    std::string error;
    if (report_read_header() != 0) {
        if (std::ferror(report_file))
            error = "cannot read " + name + ": " + std::strerror(errno);
        else
            error = name + " is not a result file: its first line is not an H record";
    } else {
        report_collect();
    }
    std::fclose(report_file);
    report_file = nullptr;
    return error;
}

int report_read_header() {
    report_read_record();
    if (report_kind != 'H')
        return 255;
    // From the third character on, up to a NUL as the report prints it;
    // nothing when the line is shorter.
    report_header = report_record + std::min(2, report_length);
    return 0;
}

void report_print_opening() {
    report_printf("\x1b\x0f");  // ESC SI: condensed characters on the printer
    report_spaces(10);
    report_printf("*** SUMMARY REPORT *** sumchart\n");
    report_printf("  (%s)\n", report_header.c_str());
}

int report_read_record() {
    const int count = report_read_line(report_file, report_record, report_record_size);
    if (count == 0)
        return 0;  // kept: an empty line ends the data as the end of the file does
    report_length = count;
    report_kind = report_record[0];
    if (report_kind == 'E') {
        report_row = report_field(3, 2);
        report_correct = report_column(7) - '0';
        report_given = report_column(8) - '0';
        report_pair = report_field(5, 2);
        report_time = report_field(9, 5);
    }
    if (report_kind == 'S')
        report_width = report_field(6, 3);
    return 1;
}

int report_read_line(std::FILE *file, char *buffer, int n) {
    // kept: a longer line is read in parts, the next call going on with the rest.
    int count = 0;
    while (count < n - 1) {
        const int c = report_next_char(file);
        if (c == EOF || c == '\n')
            break;
        buffer[count++] = static_cast<char>(c);
    }
    // A line that just fills the buffer is complete when its line feed comes
    // next: the line feed is taken here, so that it does not read as an empty
    // line that would end the data.
    if (count == n - 1) {
        const int c = report_next_char(file);
        if (c != '\n' && c != EOF)
            std::ungetc(c, file);
    }
    buffer[count] = '\0';
    return count;
}

int report_field(int column, int width) {
    char work[report_record_size] = {};
    for (int i = 0; i < width && column + i <= report_length; ++i) {
        const char c = report_record[column - 1 + i];
        if (c == '\0')
            break;
        work[i] = c;
    }
    const char *p = work;
    while (report_is_space(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

int report_spaces(long long n) {
    static const char blanks[] = "                                ";
    constexpr long long chunk = sizeof blanks - 1;
    for (; n > 0; n -= chunk)
        std::fwrite(blanks, 1, static_cast<std::size_t>(n < chunk ? n : chunk), report_out);
    return 0;
}

void report_printf(const char *format, ...) {
    char small[256];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (size < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(size) < sizeof small) {
        report_write(small, size);
    } else {
        std::string text(size + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        report_write(text.data(), size);
    }
    va_end(again);
}
