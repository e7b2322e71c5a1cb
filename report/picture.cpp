#include "report/picture.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdarg>

namespace {

const char font[] = "DejaVu Sans, Helvetica, Arial, sans-serif";
const char cairo_font[] = "DejaVu Sans";
constexpr double png_scale = 2;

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

void print(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void print(std::FILE* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

std::string opacity_of(const picture_item& item, const char* attribute) {
  if (item.opacity >= 1) return "";
  char text[48];
  std::snprintf(text, sizeof text, " %s=\"%.2f\"", attribute, item.opacity);
  return text;
}

std::string points_of(const picture_item& item) {
  std::string points;
  for (const auto& [x, y] : item.points) {
    char point[48];
    std::snprintf(point, sizeof point, "%s%.1f,%.1f", points.empty() ? "" : " ", x, y);
    points += point;
  }
  return points;
}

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

void cairo_colour(cairo_t* cairo, const std::string& colour, double opacity) {
  unsigned value = 0;
  std::sscanf(colour.c_str(), "#%6x", &value);
  cairo_set_source_rgba(cairo, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
                        opacity);
}

void cairo_path(cairo_t* cairo, const picture_item& item) {
  for (std::size_t i = 0; i < item.points.size(); ++i)
    (i == 0 ? cairo_move_to : cairo_line_to)(cairo, item.points[i].first, item.points[i].second);
}

void cairo_item(cairo_t* cairo, const picture_item& item) {
  cairo_colour(cairo, item.colour, item.opacity);
  const double dash[] = {6, 4};
  cairo_set_dash(cairo, dash, item.dashed ? 2 : 0, 0);
  cairo_set_line_width(cairo, item.width);
  switch (item.kind) {
    case picture_item::line:
    case picture_item::polyline:
      cairo_path(cairo, item);
      cairo_stroke(cairo);
      break;
    case picture_item::polygon:
      cairo_path(cairo, item);
      cairo_close_path(cairo);
      cairo_fill(cairo);
      break;
    case picture_item::rect:
      cairo_rectangle(cairo, item.points[0].first, item.points[0].second, item.points[1].first, item.points[1].second);
      cairo_fill(cairo);
      break;
    case picture_item::circle:
      cairo_arc(cairo, item.points[0].first, item.points[0].second, item.points[1].first, 0, 6.283185307179586);
      cairo_fill_preserve(cairo);
      if (!item.outline.empty()) {
        cairo_colour(cairo, item.outline, 1);
        cairo_stroke(cairo);
      }
      cairo_new_path(cairo);
      break;
    case picture_item::text: {
      const std::string words = report_utf8(item.words);
      cairo_select_font_face(cairo, cairo_font, CAIRO_FONT_SLANT_NORMAL,
                             item.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cairo, item.size);
      cairo_text_extents_t extents;
      cairo_text_extents(cairo, words.c_str(), &extents);
      const double shift = item.anchor == 'm' ? extents.x_advance / 2 : item.anchor == 'e' ? extents.x_advance : 0;
      cairo_save(cairo);
      cairo_translate(cairo, item.points[0].first, item.points[0].second);
      if (item.upright) cairo_rotate(cairo, -1.5707963267948966);
      cairo_move_to(cairo, -shift, 0);
      cairo_show_text(cairo, words.c_str());
      cairo_restore(cairo);
      break;
    }
  }
}

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

void draw(cairo_surface_t* surface, const report_picture& picture, double scale) {
  cairo_t* cairo = cairo_create(surface);
  cairo_scale(cairo, scale, scale);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  for (const picture_item& item : picture.items) cairo_item(cairo, item);
  cairo_destroy(cairo);
}

}  // namespace

// fontconfig, which finds cairo's fonts, keeps what it loaded for the life of
// the process by design; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

void report_picture::line(double x1, double y1, double x2, double y2, const std::string& colour, double width,
                          bool dashed) {
  picture_item item{picture_item::line, {{x1, y1}, {x2, y2}}, colour};
  item.width = width;
  item.dashed = dashed;
  items.push_back(item);
}

void report_picture::rect(double x, double y, double w, double h, const std::string& colour, double opacity) {
  picture_item item{picture_item::rect, {{x, y}, {w, h}}, colour};
  item.opacity = opacity;
  items.push_back(item);
}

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
  print(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
        picture.width, picture.height, picture.width, picture.height);
  print(out, "<title>%s</title>\n", xml_text(picture.title).c_str());
  for (const picture_item& item : picture.items) svg_item(out, item);
  print(out, "</svg>\n");
}

void picture_write_cairo(std::FILE* out, const report_picture& picture, report_picture_format format) {
  cairo_surface_t* surface = nullptr;
  if (format == report_picture_format::pdf) {
    surface = cairo_pdf_surface_create_for_stream(write_to, out, picture.width, picture.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, report_utf8(picture.title).c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "sumchart " DIGISUM_VERSION);
    draw(surface, picture, 1);
    cairo_surface_finish(surface);
  } else {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(picture.width * png_scale),
                                         static_cast<int>(picture.height * png_scale));
    draw(surface, picture, png_scale);
    cairo_surface_write_to_png_stream(surface, write_to, out);
  }
  cairo_surface_destroy(surface);
}
