// The text screen as a DOS console on the machine shows it: cells of one or two columns, an attribute
// per cell, a cursor, and output that wraps at column 80 and scrolls at the last free row.
#include "pc98/console.h"

#include <cstdarg>
#include <cstdio>
#include <deque>

#include "pc98/host.h"
#include "pc98/screen_damage.h"
#include "pc98/ticks.h"

namespace {
con_cell screen[con_max_rows][con_columns];
int rows = con_max_rows;
bool cursor_shown = true;
bool function_keys_shown = true;
int cursor_column = 0;
int cursor_row = 0;
std::uint8_t attribute = 0xE1;
std::uint64_t version = 1;

// The key buffer holds 16 keys, a size of the machine's kind; more are lost.
constexpr std::size_t key_buffer_size = 16;
std::deque<std::uint8_t> keys;

// Output decoding state: a UTF-8 sequence or an escape sequence may span writes.
char32_t utf8_code = 0;
int utf8_missing = 0;
bool in_escape = false;
std::string escape;

int free_rows() { return rows - (function_keys_shown ? 1 : 0); }

void changed() { ++version; }

// The pixels of count cells from (column, row) on.
void cells_changed(int column, int row, int count) {
  int cell_height = rows == 20 ? 20 : 16;
  screen_damage(column * 8, row * cell_height, count * 8, cell_height);
}

void clear_row(int row) {
  for (auto& cell : screen[row]) cell = con_cell{0, attribute, 0};
  cells_changed(0, row, con_columns);
}

void scroll_up() {
  int last = free_rows() - 1;
  for (int r = 0; r < last; ++r)
    for (int c = 0; c < con_columns; ++c) screen[r][c] = screen[r + 1][c];
  clear_row(last);
  screen_damage_all();
}

void line_feed() {
  cursor_column = 0;
  if (++cursor_row >= free_rows()) {
    cursor_row = free_rows() - 1;
    scroll_up();
  }
}

// Writing over one half of a two-column character wipes its other half.
void free_cell(int column, int row) {
  con_cell& cell = screen[row][column];
  if (cell.half == 1 && column + 1 < con_columns) screen[row][column + 1] = con_cell{0, cell.attr, 0};
  if (cell.half == 2 && column > 0) screen[row][column - 1] = con_cell{0, cell.attr, 0};
  if (cell.half != 0) cells_changed(column - 1, row, 3);
}

void put_char(char32_t ch) {
  int width = con_columns_of(ch);
  if (cursor_column + width > con_columns) line_feed();
  for (int i = 0; i < width; ++i) free_cell(cursor_column + i, cursor_row);
  if (width == 1) {
    screen[cursor_row][cursor_column] = con_cell{ch, attribute, 0};
  } else {
    screen[cursor_row][cursor_column] = con_cell{ch, attribute, 1};
    screen[cursor_row][cursor_column + 1] = con_cell{ch, attribute, 2};
  }
  cells_changed(cursor_column, cursor_row, width);
  cursor_column += width;
  if (cursor_column >= con_columns) line_feed();
}

void set_rows(int count) {
  for (int r = rows; r < count; ++r) clear_row(r);
  rows = count;
  if (cursor_row >= free_rows()) cursor_row = free_rows() - 1;
  screen_damage_all();  // every cell's height changes
}

// The console's mode sequences: ESC [>3h/l 20/25 rows, ESC [>5h/l cursor hidden/shown,
// ESC [>1h/l function-key line hidden/shown. Others are swallowed.
void run_escape(const std::string& sequence) {
  if (sequence.size() != 4 || sequence[0] != '[' || sequence[1] != '>') return;
  bool set = sequence[3] == 'h';
  if (!set && sequence[3] != 'l') return;
  switch (sequence[2]) {
    case '3': set_rows(set ? 20 : 25); break;
    case '5': cursor_shown = !set; break;
    case '1':
      function_keys_shown = !set;
      if (cursor_row >= free_rows()) cursor_row = free_rows() - 1;
      screen_damage_all();  // the last row is shown or not
      break;
  }
}

void put_byte(std::uint8_t byte) {
  if (in_escape) {
    escape += static_cast<char>(byte);
    if (escape[0] != '[') {
      in_escape = false;
    } else if (escape.size() > 1 && byte >= 0x40 && byte <= 0x7E) {
      in_escape = false;
      run_escape(escape);
    } else if (escape.size() > 8) {
      in_escape = false;
    }
    return;
  }
  if (utf8_missing > 0) {
    if ((byte & 0xC0) == 0x80) {
      utf8_code = (utf8_code << 6) | (byte & 0x3F);
      if (--utf8_missing == 0) put_char(utf8_code);
      return;
    }
    utf8_missing = 0;
    put_char(U'?');
  }
  if (byte >= 0x80) {
    if ((byte & 0xE0) == 0xC0) {
      utf8_code = byte & 0x1F;
      utf8_missing = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      utf8_code = byte & 0x0F;
      utf8_missing = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      utf8_code = byte & 0x07;
      utf8_missing = 3;
    } else
      put_char(U'?');
    return;
  }
  switch (byte) {
    case 0x1B:
      in_escape = true;
      escape.clear();
      return;
    case '\n': line_feed(); return;  // stdout in text mode: a line feed goes out as CR LF
    case '\r': cursor_column = 0; return;
    case '\b':
      if (cursor_column > 0) --cursor_column;
      return;
    default:
      if (byte >= 0x20 && byte < 0x7F) put_char(byte);
  }
}

void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}
}  // namespace

void con_locate(int column, int row) {
  column &= 0xFF;
  row &= 0xFF;
  cursor_column = column < con_columns ? column : con_columns - 1;
  cursor_row = row < rows ? row : rows - 1;
  changed();
}

void con_attr(int value) { attribute = static_cast<std::uint8_t>(value); }

void con_clear() {
  for (int r = 0; r < con_max_rows; ++r) clear_row(r);
  cursor_column = 0;
  cursor_row = 0;
  changed();
}

void con_test_mode() { con_print("\x1b[>3h\x1b[>5h\x1b[>1h"); }

void con_normal_mode() { con_print("\x1b[>3l\x1b[>5l\x1b[>1l"); }

int con_print_dollar(const char* text) {
  std::size_t length = 0;
  while (text[length] != '$') ++length;
  con_write(text, length);
  return 0;
}

void con_print(const char* format, ...) {
  char buffer[512];
  std::va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  con_write(buffer, static_cast<std::size_t>(length) < sizeof buffer ? length : sizeof buffer - 1);
}

void con_write(const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) put_byte(static_cast<std::uint8_t>(bytes[i]));
  changed();
}

// Keys typed earlier wait in the buffer; only an empty buffer makes the read poll the front.
int con_read_key() {
  while (keys.empty()) {
    host_poll();
    tick_update();
  }
  int key = keys.front();
  keys.pop_front();
  return key;
}

int con_read_key_echo() {
  int key = con_read_key();
  char byte = static_cast<char>(key);
  con_write(&byte, 1);
  return key;
}

void kbd_flush() {
  host_drop_typed_keys();
  keys.clear();
}

void con_reset() {
  rows = con_max_rows;
  cursor_shown = true;
  function_keys_shown = true;
  attribute = 0xE1;
  keys.clear();
  in_escape = false;
  utf8_missing = 0;
  con_clear();
}

int con_rows() { return rows; }
int con_cell_height() { return rows == 20 ? 20 : 16; }
bool con_cursor_shown() { return cursor_shown; }
bool con_function_keys_shown() { return function_keys_shown; }
int con_cursor_column() { return cursor_column; }
int con_cursor_row() { return cursor_row; }
int con_current_attr() { return attribute; }
const con_cell& con_cell_at(int column, int row) { return screen[row][column]; }
std::uint64_t con_version() { return version; }

std::string con_row_text(int row) {
  std::string text;
  for (const con_cell& cell : screen[row]) {
    if (cell.half == 2) continue;
    append_utf8(text, cell.ch == 0 ? U' ' : cell.ch);
  }
  return text;
}

bool con_screen_holds(const std::string& text) {
  for (int r = 0; r < rows; ++r)
    if (con_row_text(r).find(text) != std::string::npos) return true;
  return false;
}

void kbd_push(std::uint8_t byte) {
  if (keys.size() < key_buffer_size) keys.push_back(byte);
}

int con_columns_of(char32_t ch) {
  if (ch < 0x80) return 1;
  if (ch >= 0xFF61 && ch <= 0xFF9F) return 1;  // half-width katakana: one byte in Shift-JIS
  // changed: Latin letters past ASCII (ä, é, ß ...) and the punctuation of Latin scripts („ “ – …)
  // take one column, as the font draws them: a translated text must read as words, not spaced apart.
  if ((ch >= 0xA0 && ch <= 0x24F) || (ch >= 0x2010 && ch <= 0x205E)) return 1;
  return 2;
}
