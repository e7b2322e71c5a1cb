// A picture laid out once, in canvas pixels, and drawn either as SVG text or
// through cairo as PNG or PDF, so that every form shows the same.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "report/outputs.h"

// One mark of the picture. Colours are "#rrggbb". Text is UTF-8, not escaped.
struct picture_item {
  enum kind_t { line, rect, polyline, polygon, circle, text };
  picture_item(kind_t kind, std::vector<std::pair<double, double>> points, std::string colour)
      : kind(kind), points(std::move(points)), colour(std::move(colour)) {}
  kind_t kind;
  std::vector<std::pair<double, double>> points;  // line: its ends; rect: corner, size; circle: centre, (r, 0)
  std::string colour;                             // stroke of a line or polyline, fill of the others
  double opacity = 1;
  double width = 1;  // stroke width
  bool dashed = false;
  std::string outline;  // a circle's stroke, if any
  std::string words;    // text
  double size = 12;     // text size
  char anchor = 's';    // text: 's'tart, 'm'iddle, 'e'nd
  bool bold = false;
  bool upright = false;   // text turned a quarter to read upwards
  std::string tooltip;    // SVG alone shows it
  std::string css_class;  // SVG alone carries it
};

struct report_picture {
  int width = 1000;
  int height = 620;
  // A page's size: the canvas is in points, SVG says the size in mm and PNG
  // is drawn at 300 dots an inch. {0, 0}: the screen's canvas pixels.
  std::pair<double, double> size_mm{0, 0};
  std::string title;  // the document's title
  std::vector<picture_item> items;

  void line(double x1, double y1, double x2, double y2, const std::string& colour, double width, bool dashed = false);
  void rect(double x, double y, double w, double h, const std::string& colour, double opacity = 1);
  void text(double x, double y, double size, char anchor, const std::string& words, const std::string& colour,
            bool bold = false);
};

void picture_write_svg(std::FILE* out, const report_picture& picture);

// PNG (at twice the canvas's pixels, or 300 dpi of a page) or PDF (in points).
void picture_write_cairo(std::FILE* out, const report_picture& picture, report_picture_format format);
