/* The limit of the latency figures: a bare Xlib client that draws digisum's keypad once and takes an
 * answer's time, a CLOCK_MONOTONIC stamp on standard output, as XNextEvent hands it a release over a
 * key. Nothing stands between the X connection and the stamp, so no program can take the time sooner.
 * It plays no tone: it has no sound, which is what makes it the limit. Ends on SIGTERM. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <time.h>

enum { scale = 2, width = 640 * scale, height = 400 * scale };

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

/* digisum's keys: 26 pixels square, 27 apart, three columns from x 272, four rows from y 261. */
static int over_a_key(int x, int y) {
  x /= scale;
  y /= scale;
  if (x < 272 || x >= 272 + 3 * 27 || y < 261 || y >= 261 + 4 * 27) return 0;
  return (x - 272) % 27 < 26 && (y - 261) % 27 < 26;
}

static void draw_keypad(Display* display, Window window, GC gc) {
  XSetForeground(display, gc, 0xC0C0C0);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      XFillRectangle(display, window, gc, (272 + 27 * column) * scale, (261 + 27 * row) * scale, 26 * scale,
                     26 * scale);
  XFlush(display);
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "peer_xlib: no display\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), (DisplayWidth(display, screen) - width) / 2,
                                      (DisplayHeight(display, screen) - height) / 2, width, height, 0, 0, 0);
  XStoreName(display, window, "peer-xlib");
  XSelectInput(display, window, ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, NULL);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ButtonRelease && event.xbutton.button == Button1 &&
        over_a_key(event.xbutton.x, event.xbutton.y)) {
      printf("%.4f\n", now_ms());
      fflush(stdout);
    } else if (event.type == Expose && event.xexpose.count == 0) {
      draw_keypad(display, window, gc);
    }
  }
}
