// UTF-8 as the session log and the collection check it.
#pragma once
#include <cstddef>
#include <string>

// The length of the UTF-8 sequence that starts at text[at], or 0 where the bytes are not UTF-8
// (a stray or missing continuation, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8_length(const std::string& text, std::size_t at);
