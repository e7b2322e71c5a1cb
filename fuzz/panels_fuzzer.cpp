// panels.ptn of any bytes: read as panel_load reads it, then every image put as the answer pad
// puts it, and at the screen's corners. The sanitizers see any read or write out of bounds.
#include <cstring>

#include "admin/pad.h"
#include "admin/panels.h"
#include "fuzz/memory_file.h"
#include "pc98/console.h"
#include "pc98/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = memory_file(data, size);
  if (file == nullptr) return 0;
  std::memset(panel_image, 0, sizeof panel_image);
  for (auto& image : panel_image) panel_read_hex(file, 320, image);
  std::fclose(file);

  con_reset();
  gr_reset();
  for (int d = 0; d <= 9; ++d) {
    pad_draw_key(d);
    pad_light_key(d);
  }
  static const int corners[][2] = {{-30, -30}, {630, -5}, {-5, 390}, {620, 380}};
  for (const auto& image : panel_image)
    for (const auto& at : corners)
      for (int mode : {0, 3}) gr_put(at[0], at[1], image, 320, mode, 0, 0);
  return 0;
}
