// The work curve laid out as a picture: per row the number of answers, joined
// within each block, the wrong answers as bars on an axis of their own at the
// right, a dashed line at each block's mean, the blocks side by side with the
// rest between the halves, and the subject's details as the title. The
// study's curve lays out the mean per row of many files with a band of one SD
// either side and each file's curve faint behind.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/indices.h"
#include "report/outputs.h"
#include "report/picture.h"
#include "report/subject.h"

namespace {

// The plot area, in canvas pixels; the right margin holds the wrong answers' axis.
constexpr double plot_left = 84;
constexpr double plot_right = 920;
constexpr double plot_top = 104;
constexpr double plot_bottom = 468;

// Horizontal room in pixels between two blocks, and for the rest between the
// halves; narrowed when many blocks would leave the rows less than half the plot.
constexpr double block_gap = 20;
constexpr double rest_gap = 56;

const char answer_colour[] = "#1f5fa8";
const char wrong_colour[] = "#d62728";
const char ink[] = "#222222";

std::string shown(const std::string& field) { return field.empty() ? "\xE2\x80\x93" : field; }  // an en dash

// digisum's prompt offers 0 female, 1 male, 2 other.
std::string sex_text(const std::string& sex) {
  static const char* const meanings[] = {"female", "male", "other"};
  if (sex.size() == 1 && sex[0] >= '0' && sex[0] <= '2') return sex + " (" + meanings[sex[0] - '0'] + ")";
  return shown(sex);
}

std::string block_title(int number) {
  switch (number) {
    case 0: return "before the first block";
    case 1: return "practice";
    case 2: return "first half";
    case 3: return "second half";
    default: return "block " + std::to_string(number);
  }
}

// Where a block stands along the x axis, in pixels; an empty block keeps the
// room of one row.
struct block_place {
  int number;
  std::size_t rows;
  double left = 0;
  double right = 0;
  bool after_rest = false;  // the second half, after the first
};

struct axis {
  long long top;                         // the value at the top
  long long step;                        // between two ticks
  double span = plot_bottom - plot_top;  // pixels from 0 to the top
  double y(double value) const { return plot_bottom - span * value / static_cast<double>(top); }
};

struct layout {
  std::vector<block_place> places;
  double unit = 0;  // pixels per row
  double x(const block_place& place, std::size_t row) const {
    return place.left + (static_cast<double>(row) + 0.5) * unit;
  }
};

layout place_blocks(std::vector<block_place> places) {
  layout result;
  double rows = 0;
  double gaps = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    places[i].after_rest = i > 0 && places[i - 1].number == 2 && places[i].number == 3;
    if (i > 0) gaps += places[i].after_rest ? rest_gap : block_gap;
    rows += std::max<double>(1, static_cast<double>(places[i].rows));
  }
  const double room = plot_right - plot_left;
  const double narrowing = std::min(1.0, room / 2 / std::max(1.0, gaps));
  result.unit = (room - gaps * narrowing) / std::max(1.0, rows);
  double x = plot_left;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) x += (places[i].after_rest ? rest_gap : block_gap) * narrowing;
    places[i].left = x;
    x += std::max<double>(1, static_cast<double>(places[i].rows)) * result.unit;
    places[i].right = x;
  }
  result.places = places;
  return result;
}

// Steps of 1, 2 and 5 times a power of ten, at most 8 of them up to a top
// that stands above the largest value.
axis make_axis(double most) {
  long long step = 1;
  for (long long power = 1;; power *= 10) {
    const long long candidates[] = {power, 2 * power, 5 * power};
    const long long* fit = std::find_if(std::begin(candidates), std::end(candidates),
                                        [&](long long s) { return most < 8.0 * static_cast<double>(s); });
    if (fit != std::end(candidates)) {
      step = *fit;
      break;
    }
  }
  return {(static_cast<long long>(most) / step + 1) * step, step};
}

void draw_frame(report_picture& picture, const layout& places, const axis& answers, const char* what) {
  for (std::size_t i = 0; i < places.places.size(); ++i) {
    const block_place& place = places.places[i];
    if (place.after_rest) {
      const double left = places.places[i - 1].right;
      picture.rect(left, plot_top, place.left - left, plot_bottom - plot_top, "#e4e4e4");
      picture.text((left + place.left) / 2, (plot_top + plot_bottom) / 2, 13, 'm', "rest", "#555555");
    }
    picture.rect(place.left, plot_top, place.right - place.left, plot_bottom - plot_top, "#f2f5fa");
    picture.text((place.left + place.right) / 2, 508, 13, 'm', block_title(place.number), ink, true);
    // Row 1 and every fifth row are numbered, or every tenth and so on where
    // the rows stand too close for the numbers; a short block has all where
    // they fit.
    const bool all = place.rows <= 5 && places.unit >= 16;
    std::size_t every = 5;
    while (static_cast<double>(every) * places.unit < 28) every *= every % 10 == 5 ? 2 : 5;  // 5, 10, 50, 100 ...
    for (std::size_t row = 0; row < place.rows; ++row) {
      const double x = places.x(place, row);
      picture.line(x, plot_bottom, x, plot_bottom + 4, "#333333", 1);
      if (all || row == 0 || (row + 1) % every == 0)
        picture.text(x, plot_bottom + 18, 12, 'm', std::to_string(row + 1), "#333333");
    }
  }
  for (long long value = 0; value <= answers.top; value += answers.step) {
    const double y = answers.y(static_cast<double>(value));
    if (value > 0) picture.line(plot_left, y, plot_right, y, "#d9d9d9", 1);
    picture.line(plot_left - 5, y, plot_left, y, "#333333", 1);
    picture.text(plot_left - 9, y + 4.5, 13, 'e', std::to_string(value), "#333333");
  }
  picture.line(plot_left, plot_top, plot_left, plot_bottom, "#333333", 1.2);
  picture.line(plot_left, plot_bottom, plot_right, plot_bottom, "#333333", 1.2);
  picture.text(26, (plot_top + plot_bottom) / 2, 14, 'm', what, ink);
  picture.items.back().upright = true;
  picture.text((plot_left + plot_right) / 2, 550, 14, 'm', "row within its block", ink);
}

// The wrong answers' axis stands at the right, under the curve's usual height.
constexpr double wrong_span = 0.4 * (plot_bottom - plot_top);

void draw_wrong_axis(report_picture& picture, const axis& wrong) {
  picture.line(plot_right, plot_bottom - wrong.span, plot_right, plot_bottom, wrong_colour, 1.2);
  for (long long value = 0; value <= wrong.top; value += wrong.step) {
    const double y = wrong.y(static_cast<double>(value));
    picture.line(plot_right, y, plot_right + 5, y, wrong_colour, 1);
    picture.text(plot_right + 9, y + 4.5, 13, 's', std::to_string(value), wrong_colour);
  }
  picture.text(plot_right + 58, plot_bottom - wrong.span / 2, 14, 'm', "wrong", wrong_colour);
  picture.items.back().upright = true;
}

void legend_line(report_picture& picture, double x, const char* colour, double width, bool dashed, const char* words) {
  picture.line(x, 586, x + 28, 586, colour, width, dashed);
  picture.text(x + 36, 590, 13, 's', words, ink);
}

void legend_box(report_picture& picture, double x, const char* colour, double opacity, const char* words) {
  picture.rect(x + 8, 578, 12, 12, colour, opacity);
  picture.text(x + 36, 590, 13, 's', words, ink);
}

picture_item point(double x, double y, const std::string& tooltip) {
  picture_item item{picture_item::circle, {{x, y}, {4, 0}}, answer_colour};
  item.outline = "#ffffff";
  item.width = 1.2;
  item.tooltip = tooltip;
  item.css_class = "row";
  return item;
}

void write_picture(std::FILE* out, const report_picture& picture, report_picture_format format) {
  if (format == report_picture_format::svg)
    picture_write_svg(out, picture);
  else
    picture_write_cairo(out, picture, format);
}

// Each row's answers per block number of one file, the blocks in order; a
// row cut off by the file's end is no row of the work, and is left out.
std::vector<std::pair<int, std::vector<long long>>> curves_of(const report_study_file& file) {
  const std::vector<const char*> endings = report_row_endings(file.result, file.session.row_limit);
  std::vector<std::pair<int, std::vector<long long>>> curves;
  std::size_t next = 0;
  for (const report_block& block : file.result.blocks) {
    std::vector<long long> rows;
    for (std::size_t slot : block.slots)
      if (std::string(endings[next++]) != "cut_off") rows.push_back(file.result.slots[slot].amount);
    curves.emplace_back(block.number, rows);
  }
  return curves;
}

}  // namespace

report_picture_format report_picture_format_of(const std::string& path) {
  std::string ending = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ending == ".png") return report_picture_format::png;
  if (ending == ".pdf") return report_picture_format::pdf;
  return report_picture_format::svg;  // every other name gets SVG, which needs no library
}

void report_write_plot(std::FILE* out, const report_study_file& file, report_picture_format format) {
  const report_result& result = file.result;
  const report_subject& subject = file.subject;
  std::vector<block_place> shapes;
  long long most = 0;
  long long most_wrong = 0;
  for (const report_block& block : result.blocks) {
    // A block cut short keeps the room of the rows its S record promised.
    shapes.push_back(
        {block.number, std::max(block.slots.size(), static_cast<std::size_t>(std::max(0, block.declared_rows)))});
    for (std::size_t slot : block.slots) {
      most = std::max(most, result.slots[slot].amount);
      most_wrong = std::max(most_wrong, result.slots[slot].errors);
    }
  }
  const layout places = place_blocks(shapes);
  const axis answers = make_axis(static_cast<double>(most));
  axis wrong = make_axis(static_cast<double>(std::max<long long>(most_wrong, 4)));
  wrong.span = wrong_span;

  report_picture picture;
  picture.title = "Work curve: " + subject.name + ", " + subject.file;
  picture.rect(0, 0, picture.width, picture.height, "#ffffff");
  // The name and sex stay out under --no-name.
  std::string heading = "age " + shown(subject.age);
  if (!file.anonymous)
    heading = (subject.name.empty() ? "(no name)" : subject.name) + "   \xC2\xB7   " + heading + "   \xC2\xB7   sex " +
              sex_text(subject.sex);
  picture.text(plot_left, 38, 22, 's', heading, ink, true);
  std::string details = shown(subject.date) + "   \xC2\xB7   " + shown(file.subject.file);
  if (file.session.row_limit) {
    char limit[64];
    std::snprintf(limit, sizeof limit, "   \xC2\xB7   row limit %lld ticks (%.2f s)", *file.session.row_limit,
                  static_cast<double>(*file.session.row_limit) / 100);
    details += limit;
  }
  picture.text(plot_left, 64, 14, 's', details + "   \xC2\xB7   work curve: answers per row", "#555555");
  if (!report_complete(result, file.session.row_limit))
    picture.text(plot_right, 38, 20, 'e', "incomplete", wrong_colour, true);

  draw_frame(picture, places, answers, "answers per row");
  draw_wrong_axis(picture, wrong);
  const std::vector<const char*> endings = report_row_endings(result, file.session.row_limit);
  std::size_t next = 0;
  for (std::size_t b = 0; b < result.blocks.size(); ++b) {
    const report_block& block = result.blocks[b];
    const block_place& place = places.places[b];
    if (block.slots.empty()) continue;
    const report_figures figures = report_figures_of(result, block.slots);
    char text[96];
    std::snprintf(text, sizeof text, "mean %.1f \xC2\xB7 %lld wrong", *figures.mean, figures.wrong);
    picture.text((place.left + place.right) / 2, 525, 12, 'm', text, "#444444");
    const double bar = std::min(14.0, 0.6 * places.unit);
    for (std::size_t row = 0; row < block.slots.size(); ++row) {
      const long long errors = result.slots[block.slots[row]].errors;
      if (errors == 0) continue;
      const double x = places.x(place, row);
      const double y = wrong.y(static_cast<double>(errors));
      picture.rect(x - bar / 2, y, bar, plot_bottom - y, wrong_colour, 0.7);
    }
    const double mean_y = answers.y(*figures.mean);
    picture.line(place.left, mean_y, place.right, mean_y, "#444444", 1.5, true);
    picture_item curve{picture_item::polyline, {}, answer_colour};
    curve.width = 2.2;
    for (std::size_t row = 0; row < block.slots.size(); ++row)
      curve.points.emplace_back(places.x(place, row),
                                answers.y(static_cast<double>(result.slots[block.slots[row]].amount)));
    picture.items.push_back(curve);
    for (std::size_t row = 0; row < block.slots.size(); ++row) {
      const chart_slot& slot = result.slots[block.slots[row]];
      // A row cut off by the file's end shows as a ring.
      const bool cut_off = std::string(endings[next++]) == "cut_off";
      picture.items.push_back(point(curve.points[row].first, curve.points[row].second,
                                    block_title(block.number) + ", row " + std::to_string(row + 1) + ": " +
                                        std::to_string(slot.amount) + " answers, " + std::to_string(slot.errors) +
                                        " wrong" + (cut_off ? ", cut off" : "")));
      if (cut_off) {
        picture.items.back().colour = "#ffffff";
        picture.items.back().outline = answer_colour;
        picture.items.back().width = 2;
      }
    }
  }
  if (most == 0)
    picture.text((plot_left + plot_right) / 2, (plot_top + plot_bottom) / 2, 16, 'm', "no answers in this file",
                 "#555555");
  legend_line(picture, 200, answer_colour, 2.2, false, "answers per row");
  legend_box(picture, 380, wrong_colour, 0.7, "wrong answers per row (right axis)");
  legend_line(picture, 660, "#444444", 1.5, true, "mean of the block");
  write_picture(out, picture, format);
}

void report_write_group_plot(std::FILE* out, report_batch& batch, report_picture_format format) {
  // Per block number, per row: the count, the sum and the sum of squares of
  // answers; and every file's curves, small enough to keep (a row a number).
  struct row_sums {
    long long n = 0;
    double sum = 0;
    double squares = 0;
  };
  std::map<int, std::vector<row_sums>> sums;
  std::vector<std::vector<std::pair<int, std::vector<long long>>>> curves;
  for (const std::string& argument : batch.names) {
    report_study_file file;
    report_open_study_file(argument, batch.options, file);
    if (!file.error.empty()) {
      batch.failed(file.error);
      continue;
    }
    curves.push_back(curves_of(file));
    for (const auto& [number, rows] : curves.back()) {
      std::vector<row_sums>& block = sums[number];
      if (block.size() < rows.size()) block.resize(rows.size());
      for (std::size_t row = 0; row < rows.size(); ++row) {
        block[row].n += 1;
        block[row].sum += static_cast<double>(rows[row]);
        block[row].squares += static_cast<double>(rows[row]) * static_cast<double>(rows[row]);
      }
    }
  }
  std::vector<block_place> shapes;
  double most = 0;
  for (const auto& [number, rows] : sums) shapes.push_back({number, rows.size()});
  for (const auto& file : curves)
    for (const auto& [number, rows] : file)
      for (long long row : rows) most = std::max(most, static_cast<double>(row));
  const layout places = place_blocks(shapes);
  const axis answers = make_axis(most);

  report_picture picture;
  picture.title = "Work curve of " + std::to_string(curves.size()) + " result files";
  picture.rect(0, 0, picture.width, picture.height, "#ffffff");
  picture.text(plot_left, 38, 22, 's', "Study: " + std::to_string(curves.size()) + " result files", ink, true);
  std::string details =
      "mean answers per row, \xC2\xB1"
      "1 SD (n \xE2\x88\x92 1) as a band, every file's curve faint behind; rows cut off left out";
  if (!batch.failures.empty()) details += "   \xC2\xB7   " + std::to_string(batch.failures.size()) + " not read";
  picture.text(plot_left, 64, 14, 's', details, "#555555");
  draw_frame(picture, places, answers, "answers per row");

  std::map<int, const block_place*> place_of;
  for (const block_place& place : places.places) place_of[place.number] = &place;
  for (const auto& file : curves)
    for (const auto& [number, rows] : file) {
      picture_item faint{picture_item::polyline, {}, "#7f7f7f"};
      faint.opacity = 0.35;
      faint.width = 1;
      for (std::size_t row = 0; row < rows.size(); ++row)
        faint.points.emplace_back(places.x(*place_of[number], row), answers.y(static_cast<double>(rows[row])));
      picture.items.push_back(faint);
    }
  for (const auto& [number, rows] : sums) {
    const block_place& place = *place_of[number];
    long long fewest = 0, most_files = 0;
    for (const row_sums& row : rows) {
      fewest = fewest == 0 ? row.n : std::min(fewest, row.n);
      most_files = std::max(most_files, row.n);
    }
    picture.text((place.left + place.right) / 2, 525, 12, 'm',
                 "n " + (fewest == most_files ? "" : std::to_string(fewest) + "\xE2\x80\x93") +
                     std::to_string(most_files) + " files a row",
                 "#444444");
    picture_item band{picture_item::polygon, {}, answer_colour};
    band.opacity = 0.2;
    picture_item curve{picture_item::polyline, {}, answer_colour};
    curve.width = 2.4;
    std::vector<std::pair<double, double>> lower;
    std::vector<picture_item> points;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const double n = static_cast<double>(rows[row].n);
      const double mean = rows[row].sum / n;
      const double sd = n > 1 ? std::sqrt(std::max(0.0, (rows[row].squares - n * mean * mean) / (n - 1))) : 0;
      const double x = places.x(place, row);
      curve.points.emplace_back(x, answers.y(mean));
      band.points.emplace_back(x, answers.y(std::min(mean + sd, static_cast<double>(answers.top))));
      lower.emplace_back(x, answers.y(std::max(mean - sd, 0.0)));
      char spread[32] = "\xE2\x80\x93";  // no SD of one file
      if (n > 1) std::snprintf(spread, sizeof spread, "%.2f", sd);
      char tooltip[128];
      std::snprintf(tooltip, sizeof tooltip, "%s, row %zu: mean %.2f, SD %s, n %lld", block_title(number).c_str(),
                    row + 1, mean, spread, rows[row].n);
      points.push_back(point(x, answers.y(mean), tooltip));
    }
    band.points.insert(band.points.end(), lower.rbegin(), lower.rend());
    picture.items.push_back(band);
    picture.items.push_back(curve);
    picture.items.insert(picture.items.end(), points.begin(), points.end());
  }
  if (curves.empty())
    picture.text((plot_left + plot_right) / 2, (plot_top + plot_bottom) / 2, 16, 'm', "no result file could be read",
                 "#555555");
  legend_line(picture, 200, answer_colour, 2.4, false, "mean per row");
  legend_box(picture, 380, answer_colour, 0.2,
             "\xC2\xB1"
             "1 SD");
  legend_line(picture, 520, "#7f7f7f", 1, false, "each result file");
  write_picture(out, picture, format);
}
