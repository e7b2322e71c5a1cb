// The work curve laid out as a picture: per row the number of answers, joined
// within each block, the wrong answers as bars on an axis of their own at the
// right, a dashed line at each block's mean, the blocks side by side with the
// rest between the halves, and the subject's details as the title. The
// study's curve lays out the mean per row of many files with a band (the 95 %
// confidence interval of the mean, or one SD) and each file's curve faint
// behind. The paper style leaves the title out, draws in grey, and lays the
// same out in points on a page of a chosen size and font size.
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
#include "report/picture_words.h"
#include "report/subject.h"

namespace {

// Where the picture's parts stand and how they look. The screen style lays
// out 1000 by 620 canvas pixels; the paper style lays the same out in points
// on the page, every text and the room around the plot scaled by the font size.
struct frame {
  int width = 1000, height = 620;
  double scale = 1;                                        // of texts and of the room they take, against the screen's
  double left = 84, right = 920, top = 104, bottom = 468;  // the plot area; the right margin holds the wrong axis
  bool paper = false;
  std::string answer = "#1f5fa8", wrong = "#d62728", ink = "#222222", block_fill = "#f2f5fa", rest_fill = "#e4e4e4";
  double below(double screen_pixels) const { return bottom + scale * screen_pixels; }  // under the plot
  double size(double screen_size) const { return scale * screen_size; }
  const report_picture_words* words = nullptr;
  std::string say(const char* key, std::initializer_list<std::pair<const char*, std::string>> values = {}) const {
    return report_picture_word(*words, key, values);
  }
};

constexpr double points_per_mm = 72 / 25.4;

frame frame_of(const report_plot_options& options) {
  frame f;
  f.words = &options.words;
  if (!options.paper) return f;
  f.paper = true;
  f.width = static_cast<int>(std::lround(options.width_mm * points_per_mm));
  f.height = static_cast<int>(std::lround(options.height_mm * points_per_mm));
  f.scale = options.font_points / 12;
  f.left = 84 * f.scale;
  f.right = f.width - 80 * f.scale;
  f.top = 14 * f.scale;
  f.bottom = f.height - 164 * f.scale;
  f.answer = "#000000";
  f.wrong = "#8c8c8c";
  f.ink = "#000000";
  f.block_fill = "#ffffff";
  f.rest_fill = "#e6e6e6";
  return f;
}

// Horizontal room in pixels between two blocks, and for the rest between the
// halves; narrowed when many blocks would leave the rows less than half the plot.
constexpr double block_gap = 20;
constexpr double rest_gap = 56;

std::string shown(const std::string& field) { return field.empty() ? "\xE2\x80\x93" : field; }  // an en dash

// digisum's prompt offers 0 female, 1 male, 2 other.
std::string sex_text(const frame& f, const std::string& sex) {
  static const char* const meanings[] = {"plot.female", "plot.male", "plot.other"};
  if (sex.size() == 1 && sex[0] >= '0' && sex[0] <= '2') return sex + " (" + f.say(meanings[sex[0] - '0']) + ")";
  return shown(sex);
}

std::string block_title(const frame& f, int number) {
  switch (number) {
    case 0: return f.say("plot.before_first");
    case 1: return f.say("plot.practice");
    case 2: return f.say("plot.first_half");
    case 3: return f.say("plot.second_half");
    default: return f.say("plot.block", {{"number", std::to_string(number)}});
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
  long long top;   // the value at the top
  long long step;  // between two ticks
  double bottom;   // where 0 stands
  double span;     // from 0 to the top
  double y(double value) const {
    return bottom - span * std::min(value, static_cast<double>(top)) / static_cast<double>(top);
  }
};

struct layout {
  std::vector<block_place> places;
  double unit = 0;  // pixels per row
  double x(const block_place& place, std::size_t row) const {
    return place.left + (static_cast<double>(row) + 0.5) * unit;
  }
};

layout place_blocks(const frame& f, std::vector<block_place> places) {
  layout result;
  double rows = 0;
  double gaps = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    places[i].after_rest = i > 0 && places[i - 1].number == 2 && places[i].number == 3;
    if (i > 0) gaps += (places[i].after_rest ? rest_gap : block_gap) * f.scale;
    rows += std::max<double>(1, static_cast<double>(places[i].rows));
  }
  const double room = f.right - f.left;
  const double narrowing = std::min(1.0, room / 2 / std::max(1.0, gaps));
  result.unit = (room - gaps * narrowing) / std::max(1.0, rows);
  double x = f.left;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) x += (places[i].after_rest ? rest_gap : block_gap) * f.scale * narrowing;
    places[i].left = x;
    x += std::max<double>(1, static_cast<double>(places[i].rows)) * result.unit;
    places[i].right = x;
  }
  result.places = places;
  return result;
}

// Steps of 1, 2 and 5 times a power of ten, at most 8 of them (fewer where
// they would stand closer than 18 screen pixels) up to a top that stands
// above the largest value, over span from bottom.
axis make_axis(double most, double bottom, double span, double scale = 1) {
  const double ticks = std::clamp(std::floor(span / (18 * scale)), 2.0, 8.0);
  long long step = 1;
  for (long long power = 1;; power *= 10) {
    const long long candidates[] = {power, 2 * power, 5 * power};
    const long long* fit = std::find_if(std::begin(candidates), std::end(candidates),
                                        [&](long long s) { return most < ticks * static_cast<double>(s); });
    if (fit != std::end(candidates)) {
      step = *fit;
      break;
    }
  }
  return {(static_cast<long long>(most) / step + 1) * step, step, bottom, span};
}

// changed: the axis is the sheet's, not each file's, so pictures of a study compare.
// The answers' axis: up to the y_max asked for; else up to the most pairs a row
// of the sheet holds (its digits less one, by the S records), the same for
// every file of one sheet, so that pictures of a study compare side by side;
// else, with no S record, up to the most answers of a row.
axis answers_axis(const frame& f, const report_plot_options& options, long long pairs, long long most) {
  const double span = f.bottom - f.top;
  if (options.y_max > 0)
    return {options.y_max, make_axis(static_cast<double>(options.y_max) - 1, f.bottom, span, f.scale).step, f.bottom,
            span};
  return make_axis(static_cast<double>(pairs > 0 ? std::max(pairs, most) : most), f.bottom, span, f.scale);
}

long long pairs_of(const report_result& result) {
  long long pairs = 0;
  for (const report_block& block : result.blocks) pairs = std::max<long long>(pairs, block.digits - 1);
  return pairs;
}

void draw_frame(report_picture& picture, const frame& f, const layout& places, const axis& answers) {
  for (std::size_t i = 0; i < places.places.size(); ++i) {
    const block_place& place = places.places[i];
    if (place.after_rest) {
      const double left = places.places[i - 1].right;
      picture.rect(left, f.top, place.left - left, f.bottom - f.top, f.rest_fill);
      picture.text((left + place.left) / 2, (f.top + f.bottom) / 2, f.size(13), 'm', f.say("plot.rest"), "#555555");
    }
    picture.rect(place.left, f.top, place.right - place.left, f.bottom - f.top, f.block_fill);
    picture.text((place.left + place.right) / 2, f.below(40), f.size(13), 'm', block_title(f, place.number), f.ink,
                 true);
    // Row 1 and every fifth row are numbered, or every tenth and so on where
    // the rows stand too close for the numbers; a short block has all where
    // they fit.
    const bool all = place.rows <= 5 && places.unit >= f.size(16);
    std::size_t every = 5;
    while (static_cast<double>(every) * places.unit < f.size(28)) every *= every % 10 == 5 ? 2 : 5;  // 5, 10, 50 ...
    for (std::size_t row = 0; row < place.rows; ++row) {
      const double x = places.x(place, row);
      picture.line(x, f.bottom, x, f.below(4), "#333333", f.size(1));
      if (all || row == 0 || (row + 1) % every == 0)
        picture.text(x, f.below(18), f.size(12), 'm', std::to_string(row + 1), "#333333");
    }
  }
  for (long long value = 0; value <= answers.top; value += answers.step) {
    const double y = answers.y(static_cast<double>(value));
    if (value > 0) picture.line(f.left, y, f.right, y, "#d9d9d9", f.size(1));
    picture.line(f.left - f.size(5), y, f.left, y, "#333333", f.size(1));
    picture.text(f.left - f.size(9), y + f.size(4.5), f.size(13), 'e', std::to_string(value), "#333333");
  }
  picture.line(f.left, f.top, f.left, f.bottom, "#333333", f.size(1.2));
  picture.line(f.left, f.bottom, f.right, f.bottom, "#333333", f.size(1.2));
  picture.text(f.size(26), (f.top + f.bottom) / 2, f.size(14), 'm', f.say("plot.answers_axis"), f.ink);
  picture.items.back().upright = true;
  picture.text((f.left + f.right) / 2, f.below(82), f.size(14), 'm', f.say("plot.rows_axis"), f.ink);
}

// The rough width of words at a size: DejaVu Sans averages some 0.56 of it a character.
double words_width(const std::string& words, double size) { return 0.56 * size * static_cast<double>(words.size()); }

// A block's figures under its name; on a page only where they fit beside the next block's.
void block_note(report_picture& picture, const frame& f, const block_place& place, const std::string& words) {
  if (f.paper && words_width(words, f.size(12)) > place.right - place.left + f.size(block_gap)) return;
  picture.text((place.left + place.right) / 2, f.below(57), f.size(12), 'm', words, "#444444");
}

// The wrong answers' axis stands at the right, under the curve's usual height.
axis wrong_axis(const frame& f, long long most_wrong) {
  return make_axis(static_cast<double>(std::max<long long>(most_wrong, 4)), f.bottom, 0.4 * (f.bottom - f.top),
                   f.scale);
}

void draw_wrong_axis(report_picture& picture, const frame& f, const axis& wrong) {
  picture.line(f.right, f.bottom - wrong.span, f.right, f.bottom, f.wrong, f.size(1.2));
  for (long long value = 0; value <= wrong.top; value += wrong.step) {
    const double y = wrong.y(static_cast<double>(value));
    picture.line(f.right, y, f.right + f.size(5), y, f.wrong, f.size(1));
    picture.text(f.right + f.size(9), y + f.size(4.5), f.size(13), 's', std::to_string(value), f.wrong);
  }
  picture.text(f.right + f.size(58), f.bottom - wrong.span / 2, f.size(14), 'm', f.say("plot.wrong_axis"), f.wrong);
  picture.items.back().upright = true;
}

// The legend's entries in a line under the plot, each after the one before by
// the rough width of its words, a line more where the picture's width runs out.
struct legend {
  const frame& f;
  report_picture& picture;
  double x = f.paper ? f.size(26) : 200;
  double y = f.below(118);
  void place(const std::string& words) {
    const double width = f.size(36) + words_width(words, f.size(13)) + f.size(24);
    if (x + width > f.width && x > f.size(26)) {
      x = f.size(26);
      y += f.size(20);
    }
  }
  void line(const std::string& colour, double width, bool dashed, const std::string& words) {
    place(words);
    picture.line(x, y, x + f.size(28), y, colour, f.size(width), dashed);
    add_words(words);
  }
  void box(const std::string& colour, double opacity, const std::string& words) {
    place(words);
    picture.rect(x + f.size(8), y - f.size(8), f.size(12), f.size(12), colour, opacity);
    add_words(words);
  }
  void add_words(const std::string& words) {
    picture.text(x + f.size(36), y + f.size(4), f.size(13), 's', words, f.ink);
    x += f.size(36) + words_width(words, f.size(13)) + f.size(24);
  }
};

picture_item point(const frame& f, double x, double y, const std::string& tooltip) {
  picture_item item{picture_item::circle, {{x, y}, {f.size(f.paper ? 2.6 : 4), 0}}, f.answer};
  if (!f.paper) item.outline = "#ffffff";  // on a page the ring would break the line into dots
  item.width = f.size(1.2);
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

void report_write_plot(std::FILE* out, const report_study_file& file, report_picture_format format,
                       const report_plot_options& options) {
  const report_result& result = file.result;
  const report_subject& subject = file.subject;
  const frame f = frame_of(options);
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
  const layout places = place_blocks(f, shapes);
  const axis answers = answers_axis(f, options, pairs_of(result), most);
  const axis wrong = wrong_axis(f, most_wrong);

  report_picture picture;
  picture.width = f.width;
  picture.height = f.height;
  picture.size_mm = options.paper ? std::make_pair(options.width_mm, options.height_mm) : std::make_pair(0.0, 0.0);
  picture.title = f.say("plot.title", {{"name", subject.name}, {"file", subject.file}});
  picture.rect(0, 0, picture.width, picture.height, "#ffffff");
  if (!f.paper) {  // a paper's figure has its caption, not a title
    // The name and sex stay out under --no-name.
    std::string heading = f.say("plot.age", {{"age", shown(subject.age)}});
    if (!file.anonymous)
      heading = (subject.name.empty() ? f.say("plot.no_name") : subject.name) + "   \xC2\xB7   " + heading +
                "   \xC2\xB7   " + f.say("plot.sex", {{"sex", sex_text(f, subject.sex)}});
    picture.text(f.left, 38, 22, 's', heading, f.ink, true);
    std::string details = shown(subject.date) + "   \xC2\xB7   " + shown(file.subject.file);
    if (file.session.row_limit) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(*file.session.row_limit) / 100);
      details += "   \xC2\xB7   " +
                 f.say("plot.row_limit", {{"ticks", std::to_string(*file.session.row_limit)}, {"seconds", seconds}});
    }
    picture.text(f.left, 64, 14, 's', details + "   \xC2\xB7   " + f.say("plot.work_curve"), "#555555");
    if (!report_complete(result, file.session.row_limit))
      picture.text(f.right, 38, 20, 'e', f.say("plot.incomplete"), f.wrong, true);
  }

  draw_frame(picture, f, places, answers);
  draw_wrong_axis(picture, f, wrong);
  const std::vector<const char*> endings = report_row_endings(result, file.session.row_limit);
  std::size_t next = 0;
  for (std::size_t b = 0; b < result.blocks.size(); ++b) {
    const report_block& block = result.blocks[b];
    const block_place& place = places.places[b];
    if (block.slots.empty()) continue;
    const report_figures figures = report_figures_of(result, block.slots);
    char mean[32];
    std::snprintf(mean, sizeof mean, "%.1f", *figures.mean);
    block_note(picture, f, place, f.say("plot.block_mean", {{"mean", mean}, {"wrong", std::to_string(figures.wrong)}}));
    const double bar = std::min(f.size(14), 0.6 * places.unit);
    for (std::size_t row = 0; row < block.slots.size(); ++row) {
      const long long errors = result.slots[block.slots[row]].errors;
      if (errors == 0) continue;
      const double x = places.x(place, row);
      const double y = wrong.y(static_cast<double>(errors));
      picture.rect(x - bar / 2, y, bar, f.bottom - y, f.wrong, 0.7);
    }
    const double mean_y = answers.y(*figures.mean);
    picture.line(place.left, mean_y, place.right, mean_y, "#444444", f.size(1.5), true);
    picture_item curve{picture_item::polyline, {}, f.answer};
    curve.width = f.size(2.2);
    for (std::size_t row = 0; row < block.slots.size(); ++row)
      curve.points.emplace_back(places.x(place, row),
                                answers.y(static_cast<double>(result.slots[block.slots[row]].amount)));
    picture.items.push_back(curve);
    for (std::size_t row = 0; row < block.slots.size(); ++row) {
      const chart_slot& slot = result.slots[block.slots[row]];
      // A row cut off by the file's end shows as a ring.
      const bool cut_off = std::string(endings[next++]) == "cut_off";
      picture.items.push_back(point(f, curve.points[row].first, curve.points[row].second,
                                    f.say("plot.point", {{"block", block_title(f, block.number)},
                                                         {"row", std::to_string(row + 1)},
                                                         {"answers", std::to_string(slot.amount)},
                                                         {"wrong", std::to_string(slot.errors)}}) +
                                        (cut_off ? f.say("plot.cut_off") : "")));
      if (cut_off) {
        picture.items.back().colour = "#ffffff";
        picture.items.back().outline = f.answer;
        picture.items.back().width = f.size(2);
      }
    }
  }
  if (most == 0)
    picture.text((f.left + f.right) / 2, (f.top + f.bottom) / 2, f.size(16), 'm', f.say("plot.no_answers"), "#555555");
  legend keys{f, picture};
  keys.line(f.answer, 2.2, false, f.say("plot.legend_answers"));
  keys.box(f.wrong, 0.7, f.say("plot.legend_wrong"));
  keys.line("#444444", 1.5, true, f.say("plot.legend_mean"));
  write_picture(out, picture, format);
}

namespace {

// Student's t at 0.975 for the degrees of freedom: the table to 30, then the
// Cornish-Fisher series, within 0.0002 from there on.
double t_975(long long freedom) {
  static const double table[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                 2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                 2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
  if (freedom <= 30) return table[freedom - 1];
  const double z = 1.959964, n = static_cast<double>(freedom);
  return z + (z * z * z + z) / (4 * n) + (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * n * n);
}

}  // namespace

void report_write_group_plot(std::FILE* out, report_batch& batch, report_picture_format format,
                             const report_plot_options& options) {
  // Per block number, per row: the count, the sum and the sum of squares of
  // answers; and every file's curves, small enough to keep (a row a number).
  struct row_sums {
    long long n = 0;
    double sum = 0;
    double squares = 0;
  };
  const frame f = frame_of(options);
  std::map<int, std::vector<row_sums>> sums;
  std::vector<std::vector<std::pair<int, std::vector<long long>>>> curves;
  long long pairs = 0;
  for (const std::string& argument : batch.names) {
    report_study_file file;
    report_open_study_file(argument, batch.options, file);
    if (!file.error.empty()) {
      batch.failed(file.error);
      continue;
    }
    pairs = std::max(pairs, pairs_of(file.result));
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
  long long most = 0;
  for (const auto& [number, rows] : sums) shapes.push_back({number, rows.size()});
  for (const auto& file : curves)
    for (const auto& [number, rows] : file)
      for (long long row : rows) most = std::max(most, row);
  const layout places = place_blocks(f, shapes);
  const axis answers = answers_axis(f, options, pairs, most);
  // changed: the band is the mean's 95 % confidence interval unless one SD is asked for.
  const bool sd_band = options.band_sd;
  const double band_opacity = f.paper ? 0.18 : 0.2;
  const std::string band_words = f.say(sd_band ? "plot.band_sd" : f.paper ? "plot.band_ci_short" : "plot.band_ci");

  report_picture picture;
  picture.width = f.width;
  picture.height = f.height;
  picture.size_mm = options.paper ? std::make_pair(options.width_mm, options.height_mm) : std::make_pair(0.0, 0.0);
  picture.title = f.say("plot.group_title", {{"files", std::to_string(curves.size())}});
  picture.rect(0, 0, picture.width, picture.height, "#ffffff");
  if (!f.paper) {
    picture.text(f.left, 38, 22, 's', f.say("plot.study", {{"files", std::to_string(curves.size())}}), f.ink, true);
    std::string details = f.say("plot.study_details", {{"band", band_words}});
    if (!batch.failures.empty())
      details += "   \xC2\xB7   " + f.say("plot.not_read", {{"files", std::to_string(batch.failures.size())}});
    picture.text(f.left, 64, 14, 's', details, "#555555");
  }
  draw_frame(picture, f, places, answers);

  std::map<int, const block_place*> place_of;
  for (const block_place& place : places.places) place_of[place.number] = &place;
  for (const auto& file : curves)
    for (const auto& [number, rows] : file) {
      picture_item faint{picture_item::polyline, {}, "#7f7f7f"};
      faint.opacity = 0.35;
      faint.width = f.size(1);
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
    block_note(
        picture, f, place,
        f.say("plot.files_a_row", {{"files", (fewest == most_files ? "" : std::to_string(fewest) + "\xE2\x80\x93") +
                                                 std::to_string(most_files)}}));
    picture_item band{picture_item::polygon, {}, f.answer};
    band.opacity = band_opacity;
    picture_item curve{picture_item::polyline, {}, f.answer};
    curve.width = f.size(2.4);
    std::vector<std::pair<double, double>> lower;
    std::vector<picture_item> points;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      const double n = static_cast<double>(rows[row].n);
      const double mean = rows[row].sum / n;
      const double sd = n > 1 ? std::sqrt(std::max(0.0, (rows[row].squares - n * mean * mean) / (n - 1))) : 0;
      // No band of one file: neither its SD nor its interval is defined.
      const double margin = n < 2 ? 0 : t_975(rows[row].n - 1) * sd / std::sqrt(n);  // of the 95 % interval
      const double half_width = n < 2 ? 0 : sd_band ? sd : margin;
      const double x = places.x(place, row);
      curve.points.emplace_back(x, answers.y(mean));
      band.points.emplace_back(x, answers.y(mean + half_width));
      lower.emplace_back(x, answers.y(std::max(mean - half_width, 0.0)));
      const auto fixed = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        return std::string(text);
      };
      const std::string spread =
          n > 1
              ? f.say("plot.spread", {{"sd", fixed(sd)}, {"low", fixed(mean - margin)}, {"high", fixed(mean + margin)}})
              : "\xE2\x80\x93";  // no SD of one file
      points.push_back(point(f, x, answers.y(mean),
                             f.say("plot.group_point", {{"block", block_title(f, number)},
                                                        {"row", std::to_string(row + 1)},
                                                        {"mean", fixed(mean)},
                                                        {"spread", spread},
                                                        {"files", std::to_string(rows[row].n)}})));
    }
    band.points.insert(band.points.end(), lower.rbegin(), lower.rend());
    picture.items.push_back(band);
    picture.items.push_back(curve);
    picture.items.insert(picture.items.end(), points.begin(), points.end());
  }
  if (curves.empty())
    picture.text((f.left + f.right) / 2, (f.top + f.bottom) / 2, f.size(16), 'm', f.say("plot.no_files"), "#555555");
  legend keys{f, picture};
  keys.line(f.answer, 2.4, false, f.say("plot.legend_group_mean"));
  keys.box(f.answer, band_opacity, band_words);
  keys.line("#7f7f7f", 1, false, f.say("plot.legend_each"));
  write_picture(out, picture, format);
}
