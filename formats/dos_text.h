// Reading a file as DOS text: carriage returns dropped, a 1Ah byte is the end of the file.
#pragma once
#include <cstdio>

int dos_getc(std::FILE* file);  // next character, or EOF (also from 1Ah on)
