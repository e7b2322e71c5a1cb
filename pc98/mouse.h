// Pointer of the modelled machine: position in screen pixels, two buttons, a range and a show count.
#pragma once

int mouse_init();                                          // reset the driver; 0xFFFF (as -1) when ready
void mouse_show();                                         // show count up; the arrow shows at 0
void mouse_hide();                                         // show count down
void mouse_read(int* x, int* y, int* left, int* right);    // one input poll: position and buttons (0 up)
void mouse_move(int x, int y);                             // put the pointer at (x, y), kept inside the range
void mouse_range(int xmin, int ymin, int xmax, int ymax);  // confine the pointer
bool mouse_left_held();                                    // the left button as the driver holds it now (no poll)

// The model as the fronts see it.
void mouse_reset();
void mouse_input_move(int x, int y);      // the subject's pointer moved (clamped to the range)
void mouse_input_button(bool left_down);  // the left button changed
bool mouse_arrow_shown();
int mouse_x();
int mouse_y();
bool mouse_in_range(int x, int y);
