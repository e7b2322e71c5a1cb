// The number sheet "DIGISUM.NUM": row blocks of a header line ("rows digits") and one line of digits per row.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/data_format.h"

extern std::int16_t block_rows;            // rows of the current block
extern std::int16_t row_digits;            // digits of each of its rows
extern char sheet_line[sheet_line_bytes];  // the line read last, NUL behind it
extern std::FILE* number_file;             // the open sheet, read front to back

void sheet_read_header();  // next line into sheet_line, then block_rows, row_digits
void sheet_read_row();     // next line into sheet_line: the row's digits

// Refuses, with status 1, a sheet that cannot be opened or has a fault; returns for one that serves.
void sheet_check(const char* path);
