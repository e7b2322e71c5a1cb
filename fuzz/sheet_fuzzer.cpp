// DIGISUM.NUM of any bytes: the check that refuses a bad sheet before the test, and for a sheet it
// lets through, the reading the run then makes, which must find every digit it was promised.
#include <cstdlib>
#include <string>

#include "admin/sheet.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = memory_file(data, size);
  if (file == nullptr) return 0;
  int line = 0;
  std::string what;
  bool faulty = sheet_find_fault(file, &line, &what);
  std::fclose(file);
  if (faulty) {
    if (line < 1 || what.empty()) std::abort();
    return 0;
  }

  number_file = memory_file(data, size);
  if (number_file == nullptr) return 0;
  block_rows = 0;
  row_digits = 0;
  for (int block = 0; block < 3; ++block) {
    sheet_read_header();
    if (row_digits < 2 || row_digits > 118) std::abort();
    for (int row = 0; row < block_rows; ++row) {
      sheet_read_row();
      for (int k = 0; k < row_digits; ++k)
        if (sheet_line[k] < '0' || sheet_line[k] > '9') std::abort();
    }
  }
  std::fclose(number_file);
  number_file = nullptr;
  return 0;
}
