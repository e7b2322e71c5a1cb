// What digisum's own data files must be, as pure checks: the number sheet "DIGISUM.NUM" that a run
// reads its three blocks from, the size of a data file, a text set's name. digisum applies them
// before the test, digisum-server when a study is made, so a study's files serve as the window's.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// The number sheet and the key images: a few KB as shipped, never near this.
constexpr std::int64_t largest_data_file = std::int64_t{1} << 20;

// A line of the sheet as the program holds it: at most sheet_line_bytes - 1 characters, a NUL behind.
constexpr int sheet_line_bytes = 120;
// One line as DOS text: up to and with its line feed, or sheet_line_bytes - 1 characters, or to the
// end of the file. Returns how many characters were stored (0 only at the end of the file).
int sheet_read_line(std::FILE* file, char* line);

// The first fault that keeps the sheet in file from giving a run its three blocks: true with the
// line it stands on (from 1) and what is wrong, or false for a sheet that serves. Reads to that point.
bool sheet_find_fault(std::FILE* file, int* line, std::string* what);

// The one line that refuses the sheet in file (named path in it): a read error, or its first fault
// with the line; "" for a sheet that serves.
std::string sheet_refusal(std::FILE* file, const char* path);

// A text set's NAME (not a file): letters, digits, - and _, and not empty.
bool text_set_name_valid(const std::string& name);
