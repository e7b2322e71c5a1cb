// Where the test's screen puts things, in the machine's pixels and text cells: stated once here.
#pragma once

// The keypad: three columns and four rows of 26x26 keys standing 27 pixels apart, 0 below 1.
constexpr int keypad_left = 272, keypad_top = 261;
constexpr int key_pitch = 27;
constexpr int keypad_hit_cell = 26;                           // the hit grid's cells (see pad_hit)
constexpr int keypad_right = 349, keypad_bottom = 365;        // the pointer's range during a row
constexpr int keypad_start_x = 309, keypad_start_y = 298;     // key 5, where every row puts the pointer
constexpr int key_preview_column = 38, key_preview_row = 10;  // the text cell of the digit under the pointer

// The "次へ" button's box.
constexpr int button_left = 552, button_top = 361, button_right = 599, button_bottom = 379;

// The two circles round the pair to add, and the one where the answer appears.
constexpr int circle_radius = 12;
constexpr int pair_circle_y = 190, left_circle_x = 296, right_circle_x = 328;
constexpr int answer_circle_x = 312, answer_circle_y = 210;

// Digit d as the screen shows it, full width ("０" to "９").
inline const char* const fullwidth_digits[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
