// The picture's words: English unless a text set's plot.* lines give them (docs/texts.md).
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

// A key's words as the set gives them; a key not given keeps its English words.
using report_picture_words = std::map<std::string, std::string>;

// Reads the plot.* lines of a text set, a NAME (texts/NAME.txt here, else in the installed data
// folder or DIGISUM_DATA's texts/) or a FILE (a name with a / or ending in .txt). Every plot key
// must be given once, with the {values} of its English words; false with the fault in *fault.
bool report_read_picture_words(const std::string& choice, report_picture_words& words, std::string* fault);

// The words of a key ("plot.rest"), each {value} filled in.
std::string report_picture_word(const report_picture_words& words, const char* key,
                                std::initializer_list<std::pair<const char*, std::string>> values = {});
