/*
 * Turns a laid-out picture into SVG text. The builder methods append marks to the picture's item
 * list, and picture_write_svg later walks that list in order, so a mark added later is painted
 * over the earlier ones. Free text is escaped at the moment of writing, while colours and class
 * names go into attributes as they stand and so must hold no quotes or ampersands. Coordinates
 * keep one decimal.
 */
#include "report/picture.h"

#include <cstdarg>

namespace {

const char font[] = "DejaVu Sans, Helvetica, Arial, sans-serif";

// Escaping byte by byte after report_utf8 is sound because every byte of a multibyte UTF-8
// character is 0x80 or above and so cannot equal one of these five ASCII marks.
std::string xml_text(const std::string& bytes) {
  std::string text;
  for (char c : report_utf8(bytes)) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case '\'': text += "&apos;"; break;
      default: text += c;
    }
  }
  return text;
}

// Declared apart from its definition because GCC takes the attribute only on a declaration; with
// it the compiler checks each call's arguments against the format.
void print(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void print(std::FILE* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

// An opaque item gets no attribute at all. Otherwise the text starts with a space, so that it can
// follow the previous attribute directly: 0.25 gives opacity "0.25" under the name the caller
// passes, which differs between strokes and fills.
std::string opacity_of(const picture_item& item, const char* attribute) {
  if (item.opacity >= 1) return "";
  char text[48];
  std::snprintf(text, sizeof text, " %s=\"%.2f\"", attribute, item.opacity);
  return text;
}

// Pairs are parted by one space, with none before the first: (12.34, 5) and (30, 40) become
// "12.3,5.0 30.0,40.0".
std::string points_of(const picture_item& item) {
  std::string points;
  for (const auto& [x, y] : item.points) {
    char point[48];
    std::snprintf(point, sizeof point, "%s%.1f,%.1f", points.empty() ? "" : " ", x, y);
    points += point;
  }
  return points;
}

// The second point means something else for each kind: a line's other end, a rect's width and
// height, a circle's radius in its first half. Lines, rects and circles therefore need two points,
// a text only one.
void svg_item(std::FILE* out, const picture_item& item) {
  const char* dash = item.dashed ? " stroke-dasharray=\"6 4\"" : "";
  switch (item.kind) {
    case picture_item::line:
      print(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"%.1f\"%s%s/>\n",
            item.points[0].first, item.points[0].second, item.points[1].first, item.points[1].second,
            item.colour.c_str(), item.width, dash, opacity_of(item, "stroke-opacity").c_str());
      break;
    case picture_item::rect:
      print(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" stroke=\"none\"%s/>\n",
            item.points[0].first, item.points[0].second, item.points[1].first, item.points[1].second,
            item.colour.c_str(), opacity_of(item, "fill-opacity").c_str());
      break;
    case picture_item::polyline:
      print(
          out,
          "<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" stroke-linejoin=\"round\"%s%s/>\n",
          points_of(item).c_str(), item.colour.c_str(), item.width, dash, opacity_of(item, "stroke-opacity").c_str());
      break;
    case picture_item::polygon:
      print(out, "<polygon points=\"%s\" fill=\"%s\" stroke=\"none\"%s/>\n", points_of(item).c_str(),
            item.colour.c_str(), opacity_of(item, "fill-opacity").c_str());
      break;
    case picture_item::circle: {
      // The tooltip stands beside the point in a group: simple converters
      // drop a circle that has content of its own.
      char outline[80] = "";
      // The item's width counts for a circle only when it has an outline.
      if (!item.outline.empty())
        std::snprintf(outline, sizeof outline, " stroke=\"%s\" stroke-width=\"%.1f\"", item.outline.c_str(),
                      item.width);
      const std::string css = item.css_class.empty() ? "" : " class=\"" + item.css_class + "\"";
      print(out, "%s<circle%s cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\" fill=\"%s\"%s/>%s\n",
            item.tooltip.empty() ? "" : ("<g><title>" + xml_text(item.tooltip) + "</title>").c_str(), css.c_str(),
            item.points[0].first, item.points[0].second, item.points[1].first, item.colour.c_str(), outline,
            item.tooltip.empty() ? "" : "</g>");
      break;
    }
    case picture_item::text: {
      const char* anchor = item.anchor == 'm' ? "middle" : item.anchor == 'e' ? "end" : "start";
      char turn[96] = "";
      // Turning about the text's own point keeps that point in place, so the anchor then works
      // along the vertical: 'm' centres the words above and below y.
      if (item.upright)
        std::snprintf(turn, sizeof turn, " transform=\"rotate(-90 %.1f %.1f)\"", item.points[0].first,
                      item.points[0].second);
      print(out,
            "<text x=\"%.1f\" y=\"%.1f\" font-family=\"%s\" font-size=\"%.0f\" text-anchor=\"%s\"%s "
            "fill=\"%s\"%s>%s</text>\n",
            item.points[0].first, item.points[0].second, font, item.size, anchor,
            item.bold ? " font-weight=\"bold\"" : "", item.colour.c_str(), turn, xml_text(item.words).c_str());
      break;
    }
  }
}

}  // namespace

void report_picture::line(double x1, double y1, double x2, double y2, const std::string& colour, double width,
                          bool dashed) {
  picture_item item{picture_item::line, {{x1, y1}, {x2, y2}}, colour};
  item.width = width;
  item.dashed = dashed;
  items.push_back(item);
}

// The second pair is the size, not the opposite corner, as both drawing forms expect.
void report_picture::rect(double x, double y, double w, double h, const std::string& colour, double opacity) {
  picture_item item{picture_item::rect, {{x, y}, {w, h}}, colour};
  item.opacity = opacity;
  items.push_back(item);
}

// y is the baseline of the words, not their top. The item stays level, since upright keeps its
// default of false.
void report_picture::text(double x, double y, double size, char anchor, const std::string& words,
                          const std::string& colour, bool bold) {
  picture_item item{picture_item::text, {{x, y}}, colour};
  item.size = size;
  item.anchor = anchor;
  item.words = words;
  item.bold = bold;
  items.push_back(item);
}

void picture_write_svg(std::FILE* out, const report_picture& picture) {
  print(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // With a page size the viewBox stays in canvas units while width and height are in mm, so the
  // viewer does the scaling and no item has to be converted. Without one, a canvas unit is one
  // pixel.
  if (picture.size_mm.first > 0)
    print(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%gmm\" height=\"%gmm\" viewBox=\"0 0 %d %d\">\n",
          picture.size_mm.first, picture.size_mm.second, picture.width, picture.height);
  else
    print(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
          picture.width, picture.height, picture.width, picture.height);
  print(out, "<title>%s</title>\n", xml_text(picture.title).c_str());
  for (const picture_item& item : picture.items) svg_item(out, item);
  print(out, "</svg>\n");
}
