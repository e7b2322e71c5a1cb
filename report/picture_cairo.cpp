// The picture drawn through cairo, as PNG or PDF.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "report/picture.h"

namespace {

const char cairo_font[] = "DejaVu Sans";
constexpr double png_scale = 2;
constexpr double page_dpi = 300;  // a page's PNG, as journals ask for

// The six hex digits are read as one number and split into bytes: "#ff8000" gives red 1, green
// 128/255 and blue 0. Text that does not parse leaves value at 0, which is black.
void cairo_colour(cairo_t* cairo, const std::string& colour, double opacity) {
  unsigned value = 0;
  std::sscanf(colour.c_str(), "#%6x", &value);
  cairo_set_source_rgba(cairo, ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0,
                        opacity);
}

// Leaves the path open, so a polygon has to close it itself.
void cairo_path(cairo_t* cairo, const picture_item& item) {
  for (std::size_t i = 0; i < item.points.size(); ++i)
    (i == 0 ? cairo_move_to : cairo_line_to)(cairo, item.points[i].first, item.points[i].second);
}

// The cairo context remembers its settings from one item to the next, so colour, dash and line
// width are set anew for each.
void cairo_item(cairo_t* cairo, const picture_item& item) {
  cairo_colour(cairo, item.colour, item.opacity);
  const double dash[] = {6, 4};
  // A count of 0 turns dashing off; without it every line after a dashed one would be dashed too.
  // The 6 and 4 match the SVG's dash array.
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
      // The path is kept so that the outline can follow the same circle. The outline is opaque
      // whatever the fill's opacity.
      cairo_fill_preserve(cairo);
      if (!item.outline.empty()) {
        cairo_colour(cairo, item.outline, 1);
        cairo_stroke(cairo);
      }
      // Without an outline nothing has used up the kept path, and it would otherwise become part
      // of the next item's.
      cairo_new_path(cairo);
      break;
    case picture_item::text: {
      // Text that is not UTF-8 puts a cairo context into an error state, after which it draws
      // nothing more.
      const std::string words = report_utf8(item.words);
      cairo_select_font_face(cairo, cairo_font, CAIRO_FONT_SLANT_NORMAL,
                             item.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cairo, item.size);
      cairo_text_extents_t extents;
      cairo_text_extents(cairo, words.c_str(), &extents);
      // Cairo has no anchor of its own, so the start is moved back by the measured advance: for
      // words 60 wide, 30 for 'm' and 60 for 'e'. Face and size must be set before measuring.
      const double shift = item.anchor == 'm' ? extents.x_advance / 2 : item.anchor == 'e' ? extents.x_advance : 0;
      // The origin moves to the item's point before the turn, so the text rotates about that point
      // and the shift runs along the reading direction. Restoring keeps both from the items that
      // follow.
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

// Cairo hands over its output in pieces; a short write is reported back as an error.
cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

// Windows has no DejaVu Sans: the faces shipped in the program's fonts folder serve this process,
// so that the pictures are laid out as on Linux (where fontconfig finds the system's).
void add_shipped_fonts() {
  // A static local is initialised once per process, so later pictures do not add the faces again.
  static const bool added = [] {
    const std::string folder = platform_program_folder() + "/fonts/";
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) platform_add_font((folder + face).c_str());
    return true;
  }();
  (void)added;
}

// The fonts must be there before the first text is measured. Scaling the context enlarges line
// widths, dashes and text along with the positions. The surface stays the caller's to destroy.
void draw(cairo_surface_t* surface, const report_picture& picture, double scale) {
  add_shipped_fonts();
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

void picture_write_cairo(std::FILE* out, const report_picture& picture, report_picture_format format) {
  cairo_surface_t* surface = nullptr;
  if (format == report_picture_format::pdf) {
    surface = cairo_pdf_surface_create_for_stream(write_to, out, picture.width, picture.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, report_utf8(picture.title).c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "sumchart " DIGISUM_VERSION);
    draw(surface, picture, 1);
    // Finishing writes out what is left of the PDF, so out must still be open here, and nothing
    // can be drawn afterwards.
    cairo_surface_finish(surface);
  } else {
    // A page's canvas is in points, 72 to an inch, so the factor is 300 / 72: a canvas of 432 by
    // 288 becomes 1800 by 1200 pixels. A screen canvas of 1000 by 620 becomes 2000 by 1240.
    const double scale = picture.size_mm.first > 0 ? page_dpi / 72 : png_scale;
    // This format has no alpha and starts out black, so any other background has to come from the
    // picture's own items.
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(picture.width * scale)),
                                         static_cast<int>(std::lround(picture.height * scale)));
    draw(surface, picture, scale);
    cairo_surface_write_to_png_stream(surface, write_to, out);
  }
  cairo_surface_destroy(surface);
}
