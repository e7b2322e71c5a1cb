// A build without cairo (Windows): the command line refuses PNG and PDF pictures before anything
// is written, so nothing reaches picture_write_cairo.
#include <cstdlib>

#include "report/picture.h"

bool picture_drawable(report_picture_format format) { return format == report_picture_format::svg; }

void picture_write_cairo(std::FILE*, const report_picture&, report_picture_format) { std::abort(); }
