// Text screen, keyboard and console output of the modelled machine.
#pragma once
#include <cstdint>
#include <string>

constexpr int con_columns = 80;
constexpr int con_max_rows = 25;

void con_locate(int column, int row);    // cursor to (column, row); only the low bytes count
void con_attr(int attribute);            // attribute of the text written from now on (low byte)
void con_clear();                        // clears the whole text screen
void con_test_mode();                    // 20 rows, cursor hidden, function-key line hidden
void con_normal_mode();                  // 25 rows, cursor and function-key line shown
int con_print_dollar(const char* text);  // writes the text before the first "$"
void con_print(const char* format, ...) __attribute__((format(printf, 1, 2)));  // formatted console output
void con_write(const char* bytes, std::size_t length);  // raw console output (UTF-8, escapes interpreted)
int con_read_key();                                     // one key from the keyboard, no echo (waits)
int con_read_key_echo();                                // one key, echoed at the cursor (waits)
void kbd_flush();                                       // drops every key typed so far (INT 21h AH=0Ch)

// The model as the fronts see it.
struct con_cell {
  char32_t ch;        // 0 = empty
  std::uint8_t attr;  // attribute byte
  std::uint8_t half;  // 0 one column, 1 left half of a two-column character, 2 right half
};
void con_reset();       // power-on state: 25 rows, empty, white, cursor shown
int con_rows();         // rows of the current mode (25 or 20)
int con_cell_height();  // pixel lines per row: 16 or 20
bool con_cursor_shown();
bool con_function_keys_shown();
int con_cursor_column();
int con_cursor_row();
int con_current_attr();
const con_cell& con_cell_at(int column, int row);
std::string con_row_text(int row);               // UTF-8, a two-column character once, empty cells as blanks
bool con_screen_holds(const std::string& text);  // the text stands on one row of the screen
std::uint64_t con_version();                     // changes whenever the screen does
void kbd_push(std::uint8_t byte);                // a key arrives from the front
int con_columns_of(char32_t ch);                 // 1 for ASCII, Latin letters and half-width katakana, else 2
