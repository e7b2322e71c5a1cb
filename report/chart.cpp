#include "report/chart.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "report/reader.h"

std::vector<std::string> chart_slots;
std::vector<long long> chart_amount;
std::vector<long long> chart_errors;
std::vector<std::vector<chart_answer>> chart_answers;

namespace {

void chart_add_slot(std::string text) {
    chart_slots.push_back(std::move(text));
    chart_amount.push_back(0);
    chart_errors.push_back(0);
    chart_answers.emplace_back();
}

// A ruler line as wide as the last S record says, within the ruler's length.
void chart_add_ruler() {
    const int width = std::clamp(report_width, 0, chart_ruler_length);
    chart_add_slot(std::string(chart_ruler, width));
}

void chart_close_line(long long answers, long long errors) {
    chart_slots.back() += '.';
    chart_amount.back() = answers;
    chart_errors.back() = errors;
}

// A ruler is told from a row by its kind, also when it is empty (width 0 or less).
bool chart_is_ruler_line(std::size_t slot) {
    return slot < chart_slots.size() && !chart_is_answer_line(slot);
}

const char *chart_text(std::size_t slot) {
    return slot < chart_slots.size() ? chart_slots[slot].c_str() : "";
}

long long chart_amount_of(std::size_t slot) { return slot < chart_amount.size() ? chart_amount[slot] : 0; }

long long chart_errors_of(std::size_t slot) { return slot < chart_errors.size() ? chart_errors[slot] : 0; }

}  // namespace

bool chart_is_answer_line(std::size_t slot) {
    return slot < chart_slots.size() && !chart_slots[slot].empty() && chart_slots[slot].back() == '.';
}

int report_collect() {
    chart_slots.clear();
    chart_amount.clear();
    chart_errors.clear();
    chart_answers.clear();

    // The open answer line: its row number, answers and wrong answers. Whether
    // a line is open is kept apart from the row number, so that any row number
    // a record holds, -1 included, starts a row of its own.
    bool line_open = false;
    int row = 0;
    long long answers = 0;
    long long errors = 0;

    while (report_read_record()) {
        // kept: a line of another kind compares the row number of the last E
        // record read, so it starts an empty row unless one is open.
        if (report_kind == 'S' || !line_open || row != report_row) {
            if (line_open)
                chart_close_line(answers, errors);
            line_open = false;
            if (report_kind == 'S') {
                chart_add_ruler();
            } else {
                chart_add_slot("");
                line_open = true;
                row = report_row;
                answers = 0;
                errors = 0;
            }
        }
        if (report_kind == 'E') {
            chart_answers.back().push_back({report_row, report_pair, report_correct, report_given, report_time});
            ++answers;
            if (report_given != report_correct) {
                chart_slots.back() += 'E';
                ++errors;
            } else {
                chart_slots.back() += ' ';
            }
        }
    }
    if (line_open)
        chart_close_line(answers, errors);
    chart_add_ruler();  // the final ruler, as wide as the last S record
    return 0;
}

int report_print() {
    report_print_opening();
    return report_print_table();
}

int report_print_table() {
    // The table grows with the data: every filled slot is shown, the last one
    // on the average line, and never fewer than the original 36 slots.
    const std::size_t slots = std::max<std::size_t>(chart_table_slots, chart_slots.size());
    const std::size_t table = slots - 1;

    long long total_answers = 0;
    long long total_errors = 0;
    long long answer_lines = 0;
    for (std::size_t slot = 0; slot < table; ++slot) {
        total_answers += chart_amount_of(slot);
        total_errors += chart_errors_of(slot);
        if (chart_is_answer_line(slot))
            ++answer_lines;
    }
    // kept: the error total plus one is the divisor, so no row reaches 100.
    const long long errors_plus_one = total_errors + 1;

    long long label = 0;
    long long running_errors = 0;
    for (std::size_t slot = 0; slot < table; ++slot) {
        if (chart_is_ruler_line(slot)) {
            report_printf("   %s AMT ER ACC AC%%\n", chart_text(slot));
            label = 0;
            continue;
        }
        ++label;
        running_errors += chart_errors_of(slot);
        report_printf("%2lld ", label);
        report_printf("%s", chart_text(slot));
        // kept: the blanks follow the width of the last S record of the file,
        // and an unfilled slot, having no end mark, comes out one blank short.
        report_spaces(report_width - chart_amount_of(slot));
        report_printf("%3lld %2lld %3lld", chart_amount_of(slot), chart_errors_of(slot), running_errors);
        report_printf(" %3lld\n", running_errors * 100 / errors_plus_one);
    }

    const long long average = answer_lines > 0 ? total_answers / answer_lines : 0;
    const long long error_figure = total_answers > 0 ? errors_plus_one * 100 / total_answers : 0;
    report_printf("AV %s", chart_text(table));
    report_printf(" %3lld %2lld\n", average, error_figure);
    return 0;
}
