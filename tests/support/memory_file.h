// Streams of the tests kept in a temporary file, which every system's C library has (fmemopen and
// open_memstream are POSIX's alone): one to read a given text from, and one to collect a text in.
#pragma once
#include <cstdio>
#include <string>

std::FILE* memory_file(const std::string& text);  // positioned at the text's start; closed by the caller
std::string written_text(std::FILE* file);        // everything written to the file so far
