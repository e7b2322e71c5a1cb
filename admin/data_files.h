// Where the run's files are found: the data in the current folder, else in the installed folder;
// the screen font from DIGISUM_FONT, else from the installed or the system's unifont.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/data_format.h"  // largest_data_file

extern const char* sheet_path;   // DIGISUM.NUM as opened and named in messages
extern const char* panels_path;  // panels.ptn likewise
extern const char* font_path;    // the screen font read

std::string data_installed_folder();  // where the data is looked for when the current folder lacks it
void data_find_files();               // sets both paths; one line on stderr names them
void data_load_font();                // reads the screen font or ends with status 4

// One of the run's own files opened to read: a regular file of at most `largest` bytes, never
// blocking on a FIFO or a device; anything else ends the run with `status` after one line.
std::FILE* data_open(const char* path, std::int64_t largest, int status);
