// The snapshot writer: the screen as the subject sees it, as a PNG file.
#pragma once

bool screen_write_png(const char* path);  // the composed screen as a PNG file
