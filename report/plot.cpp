// The work curve as an SVG picture: per row the number of answers, joined
// within each block, the wrong answers as bars under the curve, a dashed
// line at each block's mean, the blocks side by side with the rest between
// the halves, and the subject's details as the title. Plain presentation
// attributes only (no style sheet, no script), so that browsers and simple
// converters draw it alike.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/outputs.h"
#include "report/subject.h"

namespace {

constexpr int canvas_width = 1000;
constexpr int canvas_height = 620;
// The plot area, in canvas pixels.
constexpr double plot_left = 84;
constexpr double plot_right = 968;
constexpr double plot_top = 104;
constexpr double plot_bottom = 468;

// Horizontal room in pixels between two blocks, and for the rest between the
// halves; narrowed when many blocks would leave the rows less than half the plot.
constexpr double block_gap = 20;
constexpr double rest_gap = 56;

const char font[] = "DejaVu Sans, Helvetica, Arial, sans-serif";
const char answer_colour[] = "#1f5fa8";
const char wrong_colour[] = "#d62728";
const char dashed[] = " stroke-dasharray=\"6 4\"";

std::string xml_text(const std::string& bytes) {
  std::string text;
  for (char c : report_utf8(bytes)) {
    switch (c) {
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      case '"':
        text += "&quot;";
        break;
      case '\'':
        text += "&apos;";
        break;
      default:
        text += c;
    }
  }
  return text;
}

std::string shown(const std::string& field) { return field.empty() ? "\xE2\x80\x93" : field; }  // an en dash

// digisum's prompt offers 0 female, 1 male, 2 other.
std::string sex_text(const std::string& sex) {
  static const char* const meanings[] = {"female", "male", "other"};
  if (sex.size() == 1 && sex[0] >= '0' && sex[0] <= '2') return sex + " (" + meanings[sex[0] - '0'] + ")";
  return shown(sex);
}

std::string block_title(int number) {
  switch (number) {
    case 0:
      return "before the first block";
    case 1:
      return "practice";
    case 2:
      return "first half";
    case 3:
      return "second half";
    default:
      return "block " + std::to_string(number);
  }
}

class svg_writer {
 public:
  explicit svg_writer(std::FILE* out) : out_(out) {}

  void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
  }

  // Text already escaped; anchor is start, middle or end.
  void text(double x, double y, int size, const char* anchor, const std::string& escaped, const char* extra = "") {
    print("<text x=\"%.1f\" y=\"%.1f\" font-family=\"%s\" font-size=\"%d\" text-anchor=\"%s\"%s>%s</text>\n", x, y,
          font, size, anchor, extra, escaped.c_str());
  }

  void line(double x1, double y1, double x2, double y2, const char* colour, double width, const char* extra = "") {
    print("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"%.1f\"%s/>\n", x1, y1, x2,
          y2, colour, width, extra);
  }

  void rect(double x, double y, double width, double height, const char* fill, const char* extra = "") {
    print("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" stroke=\"none\"%s/>\n", x, y, width,
          height, fill, extra);
  }

 private:
  std::FILE* out_;
};

// Where a block stands along the x axis, in pixels; an empty block keeps the
// room of one row.
struct block_place {
  report_block block;
  report_figures figures;
  double left;
  double right;
  bool after_rest;  // the second half, after the first
};

struct plot_scale {
  double unit;     // pixels per row
  long long top;   // the value at the top of the y axis
  long long step;  // between two y ticks
  double x(const block_place& place, std::size_t row) const {
    return place.left + (static_cast<double>(row) + 0.5) * unit;
  }
  double y(double value) const { return plot_bottom - (plot_bottom - plot_top) * value / static_cast<double>(top); }
};

std::vector<block_place> place_blocks(const report_result& result, double& unit) {
  std::vector<block_place> places;
  double rows = 0;
  double gaps = 0;
  for (const report_block& block : result.blocks) {
    const bool after_rest = !places.empty() && places.back().block.number == 2 && block.number == 3;
    if (!places.empty()) gaps += after_rest ? rest_gap : block_gap;
    rows += std::max<double>(1, static_cast<double>(block.slots.size()));
    places.push_back({block, report_figures_of(result, block.slots), 0, 0, after_rest});
  }
  const double room = plot_right - plot_left;
  const double narrowing = std::min(1.0, room / 2 / std::max(1.0, gaps));
  unit = (room - gaps * narrowing) / std::max(1.0, rows);
  double x = plot_left;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) x += (places[i].after_rest ? rest_gap : block_gap) * narrowing;
    places[i].left = x;
    x += std::max<double>(1, static_cast<double>(places[i].block.slots.size())) * unit;
    places[i].right = x;
  }
  return places;
}

// Steps of 1, 2 and 5 times a power of ten, at most 8 of them up to a top
// that stands above the largest value.
plot_scale make_scale(long long most, double unit) {
  long long step = 1;
  for (long long power = 1;; power *= 10) {
    const long long candidates[] = {power, 2 * power, 5 * power};
    const long long* fit =
        std::find_if(std::begin(candidates), std::end(candidates), [&](long long s) { return most < 8 * s; });
    if (fit != std::end(candidates)) {
      step = *fit;
      break;
    }
  }
  return {unit, (most / step + 1) * step, step};
}

void draw_title(svg_writer& svg, const report_subject& subject) {
  const std::string name = subject.name.empty() ? "(no name)" : subject.name;
  svg.text(plot_left, 38, 22, "start",
           xml_text(name) + "   \xC2\xB7   age " + xml_text(shown(subject.age)) + "   \xC2\xB7   sex " +
               xml_text(sex_text(subject.sex)),
           " font-weight=\"bold\" fill=\"#222222\"");
  svg.text(plot_left, 64, 14, "start",
           xml_text(shown(subject.date)) + "   \xC2\xB7   " + xml_text(shown(subject.file)) +
               "   \xC2\xB7   work curve: answers per row",
           " fill=\"#555555\"");
}

void draw_axes(svg_writer& svg, const plot_scale& scale) {
  for (long long value = 0; value <= scale.top; value += scale.step) {
    const double y = scale.y(static_cast<double>(value));
    if (value > 0) svg.line(plot_left, y, plot_right, y, "#d9d9d9", 1);
    svg.line(plot_left - 5, y, plot_left, y, "#333333", 1);
    svg.text(plot_left - 9, y + 4.5, 13, "end", std::to_string(value), " fill=\"#333333\"");
  }
  svg.line(plot_left, plot_top, plot_left, plot_bottom, "#333333", 1.2);
  svg.line(plot_left, plot_bottom, plot_right, plot_bottom, "#333333", 1.2);
  const double middle = (plot_top + plot_bottom) / 2;
  svg.print(
      "<text x=\"26\" y=\"%.1f\" font-family=\"%s\" font-size=\"14\" text-anchor=\"middle\" "
      "fill=\"#222222\" transform=\"rotate(-90 26 %.1f)\">answers per row</text>\n",
      middle, font, middle);
  svg.text((plot_left + plot_right) / 2, 550, 14, "middle", "row within its block", " fill=\"#222222\"");
}

void draw_block(svg_writer& svg, const plot_scale& scale, const block_place& place) {
  const double left = place.left;
  const double right = place.right;
  svg.rect(left, plot_top, right - left, plot_bottom - plot_top, "#f2f5fa");

  const double middle = (left + right) / 2;
  svg.text(middle, 508, 13, "middle", xml_text(block_title(place.block.number)),
           " font-weight=\"bold\" fill=\"#222222\"");
  if (place.figures.mean) {
    char figures[96];
    std::snprintf(figures, sizeof figures, "mean %.1f \xC2\xB7 %lld wrong", *place.figures.mean, place.figures.wrong);
    svg.text(middle, 525, 12, "middle", figures, " fill=\"#444444\"");
  }

  // Row 1 and every fifth row are numbered, or every tenth and so on where
  // the rows stand too close for the numbers; a short block has all where
  // they fit.
  const std::size_t rows = place.block.slots.size();
  const bool all = rows <= 5 && scale.unit >= 16;
  std::size_t every = 5;
  while (static_cast<double>(every) * scale.unit < 28) every *= every % 10 == 5 ? 2 : 5;  // 5, 10, 50, 100, 500 ...
  for (std::size_t row = 0; row < rows; ++row) {
    const double x = scale.x(place, row);
    svg.line(x, plot_bottom, x, plot_bottom + 4, "#333333", 1);
    const std::size_t label_number = row + 1;
    if (all || label_number == 1 || label_number % every == 0)
      svg.text(x, plot_bottom + 18, 12, "middle", std::to_string(label_number), " fill=\"#333333\"");
  }
}

void draw_rest(svg_writer& svg, double left, double right) {
  const double width = right - left;
  svg.rect(left, plot_top, width, plot_bottom - plot_top, "#e4e4e4");
  svg.text(left + width / 2, (plot_top + plot_bottom) / 2, 13, "middle", "rest", " fill=\"#555555\"");
}

void draw_curve(svg_writer& svg, const plot_scale& scale, const report_result& result, const block_place& place) {
  const std::vector<std::size_t>& slots = place.block.slots;
  if (slots.empty()) return;
  const double bar = std::min(14.0, 0.6 * scale.unit);
  for (std::size_t row = 0; row < slots.size(); ++row) {
    const long long wrong = result.slots[slots[row]].errors;
    if (wrong == 0) continue;
    const double x = scale.x(place, row);
    const double y = scale.y(static_cast<double>(wrong));
    svg.rect(x - bar / 2, y, bar, plot_bottom - y, wrong_colour, " fill-opacity=\"0.7\"");
  }

  const double mean_y = scale.y(*place.figures.mean);
  svg.line(place.left, mean_y, place.right, mean_y, "#444444", 1.5, dashed);

  std::string points;
  for (std::size_t row = 0; row < slots.size(); ++row) {
    char point[48];
    std::snprintf(point, sizeof point, "%s%.1f,%.1f", row ? " " : "", scale.x(place, row),
                  scale.y(static_cast<double>(result.slots[slots[row]].amount)));
    points += point;
  }
  svg.print(
      "<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2.2\" "
      "stroke-linejoin=\"round\"/>\n",
      points.c_str(), answer_colour);
  for (std::size_t row = 0; row < slots.size(); ++row) {
    const std::size_t slot = slots[row];
    // The tooltip stands beside the point in a group: simple converters
    // drop a circle that has content of its own.
    svg.print(
        "<g><title>%s, row %zu: %lld answers, %lld wrong</title>"
        "<circle class=\"row\" cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\" stroke=\"#ffffff\" "
        "stroke-width=\"1.2\"/></g>\n",
        xml_text(block_title(place.block.number)).c_str(), row + 1, result.slots[slot].amount,
        result.slots[slot].errors, scale.x(place, row), scale.y(static_cast<double>(result.slots[slot].amount)),
        answer_colour);
  }
}

void draw_legend(svg_writer& svg) {
  const double y = 590;
  double x = 250;
  svg.line(x, y - 4, x + 28, y - 4, answer_colour, 2.2);
  svg.print("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\" stroke=\"#ffffff\" stroke-width=\"1.2\"/>\n", x + 14,
            y - 4, answer_colour);
  svg.text(x + 36, y, 13, "start", "answers per row", " fill=\"#222222\"");
  x += 180;
  svg.rect(x + 8, y - 12, 12, 12, wrong_colour, " fill-opacity=\"0.7\"");
  svg.text(x + 36, y, 13, "start", "wrong answers per row", " fill=\"#222222\"");
  x += 210;
  svg.line(x, y - 4, x + 28, y - 4, "#444444", 1.5, dashed);
  svg.text(x + 36, y, 13, "start", "mean of the block", " fill=\"#222222\"");
}

}  // namespace

void report_write_plot(std::FILE* out, const report_result& result) {
  double unit = 0;
  const std::vector<block_place> places = place_blocks(result, unit);
  long long most = 0;
  for (const block_place& place : places)
    for (std::size_t slot : place.block.slots) most = std::max(most, result.slots[slot].amount);
  const plot_scale scale = make_scale(most, unit);
  const report_subject subject = report_subject_of(result.header);

  svg_writer svg(out);
  svg.print("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.print("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
            canvas_width, canvas_height, canvas_width, canvas_height);
  svg.print("<title>Work curve: %s, %s</title>\n", xml_text(subject.name).c_str(), xml_text(subject.file).c_str());
  svg.rect(0, 0, canvas_width, canvas_height, "#ffffff");
  draw_title(svg, subject);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (places[i].after_rest) draw_rest(svg, places[i - 1].right, places[i].left);
    draw_block(svg, scale, places[i]);
  }
  draw_axes(svg, scale);
  for (const block_place& place : places) draw_curve(svg, scale, result, place);
  if (most == 0)
    svg.text((plot_left + plot_right) / 2, (plot_top + plot_bottom) / 2, 16, "middle", "no answers in this file",
             " fill=\"#555555\"");
  draw_legend(svg);
  svg.print("</svg>\n");
}
