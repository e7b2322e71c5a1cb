/* The subject's hand, for the latency figures: presses and releases the pointer button through the
 * X server's XTEST extension (real X input, as a mouse gives it), and stamps CLOCK_MONOTONIC just
 * before each release is sent. Programs under test stamp the same clock when they take an answer's
 * time, so the two files of stamps give the latency from the hand.
 *
 *   bench_hand clicks WINDOW N GAP_MS still|moving|travel STAMPS
 *                                                           N releases, GAP_MS apart
 *   bench_hand move WINDOW SECONDS                          the pointer travels over the keypad
 *   bench_hand row WINDOW N STAMPS                          Enter, the row's first frame, N releases
 *
 * WINDOW is the window's name. Every window under test shows a 640x400 screen at a whole scale, with
 * digisum's keypad at its place (keys 26 pixels square at 272 + 27 k, 261 + 27 k), so key 5's centre
 * is pixel (312, 301) of that screen. "moving" sends a pointer motion every millisecond (a 1000 Hz
 * mouse): between clicks along a figure eight across the keypad, around the key while it is held.
 * "still" and "moving" release over key 5; "travel" goes from key to key in straight lines, never
 * stopping, and presses and releases on the way, wandering within the key while the button is down. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { hold_ms = 20, settle_ms = 20 };
static const double key5_x = 312.5, key5_y = 301.5;
static const double pi = 3.14159265358979323846;

static Display* display;
static int origin_x, origin_y, scale = 1, shown_width, shown_height;
static Window target;

static double now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static void sleep_until(double ms) {
  struct timespec at = {(time_t)(ms / 1e3), (long)(fmod(ms, 1e3) * 1e6)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) != 0) {
  }
}

static void die(const char* why) {
  fprintf(stderr, "bench_hand: %s\n", why);
  exit(1);
}

static int ignore_x_error(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

/* The window's WM_NAME, of whatever type (STRING or UTF8_STRING, which XFetchName leaves out), is name. */
static int has_name(Window window, const char* name) {
  XTextProperty title;
  if (!XGetWMName(display, window, &title) || !title.value) return 0;
  int same = title.nitems == strlen(name) && memcmp(title.value, name, title.nitems) == 0;
  XFree(title.value);
  return same;
}

static Window find_window(Window parent, const char* name) {
  Window root, up, *children = NULL, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (has_name(children[i], name) && XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i];
    if (!found) found = find_window(children[i], name);
  }
  if (children) XFree(children);
  return found;
}

/* The window, where its 640x400 screen stands on the root, and at what scale. */
static void find_target(const char* name) {
  double give_up = now_ms() + 10000;
  while (!(target = find_window(DefaultRootWindow(display), name))) {
    if (now_ms() > give_up) die("no window of that name");
    sleep_until(now_ms() + 20);
  }
  XWindowAttributes attributes;
  Window child;
  XGetWindowAttributes(display, target, &attributes);
  XTranslateCoordinates(display, target, DefaultRootWindow(display), 0, 0, &origin_x, &origin_y, &child);
  scale = attributes.width / 640 < attributes.height / 400 ? attributes.width / 640 : attributes.height / 400;
  if (scale < 1) scale = 1;
  shown_width = attributes.width;
  shown_height = attributes.height;
  origin_x += (attributes.width - 640 * scale) / 2;
  origin_y += (attributes.height - 400 * scale) / 2;
}

/* The pointer to pixel (x, y) of the shown screen. */
static void point_at(double x, double y) {
  XTestFakeMotionEvent(display, -1, origin_x + (int)(x * scale), origin_y + (int)(y * scale), CurrentTime);
  XFlush(display);
}

static void button(Bool down) {
  XTestFakeButtonEvent(display, 1, down, CurrentTime);
  XFlush(display);
}

/* A figure eight from key 5 across the keypad's keys and back, u from 0 to 1. */
static void travel(double u) { point_at(key5_x + 34 * sin(2 * pi * u), key5_y + 38 * sin(4 * pi * u)); }

/* A small circle inside key 5, which the pointer keeps to while the button is held. */
static void hover(double ms) { point_at(key5_x + 4 * cos(ms / 5.0), key5_y + 4 * sin(ms / 5.0)); }

/* Until `until`: the pointer still, or moving every millisecond along `path` from `from` ms on. */
static void pass_time(double from, double until, int moving, void (*path)(double, double, double)) {
  if (!moving) {
    sleep_until(until);
    return;
  }
  for (double at = now_ms(); at < until; at += 1.0) {
    sleep_until(at);
    path(at, from, until);
  }
}

static void path_travel(double at, double from, double until) { travel((at - from) / (until - from)); }
static void path_hover(double at, double from, double until) {
  (void)from;
  (void)until;
  hover(at);
}

/* The keys that "travel" visits, as offsets from key 5 in keys: an order that crosses the pad. */
static const int visits[][2] = {{-1, -1}, {1, 1}, {0, 0}, {1, -1}, {-1, 1}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
static double from_x = key5_x, from_y = key5_y, to_x = key5_x, to_y = key5_y;

static void path_line(double at, double from, double until) {
  double share = (at - from) / (until - from);
  point_at(from_x + (to_x - from_x) * share, from_y + (to_y - from_y) * share);
}
static void path_wander(double at, double from, double until) {
  (void)from;
  (void)until;
  point_at(to_x + 1.5 * sin(at / 7.0), to_y + 1.5 * cos(at / 5.4));
}

/* One answer: the pointer comes to key 5 (travelling if moving), the button goes down at `press_at`
 * and up hold_ms later; the stamp is taken just before the release is sent. Travelling, the pointer
 * goes on to the next key of `visits` and never rests. */
static double click(double travel_from, double press_at, int moving, int travelling, int i) {
  if (travelling) {
    from_x = to_x, from_y = to_y;
    to_x = key5_x + 26 * visits[i % 9][0], to_y = key5_y + 26 * visits[i % 9][1];
    pass_time(travel_from, press_at, 1, path_line);
    button(True);
    pass_time(press_at, press_at + hold_ms, 1, path_wander);
  } else {
    pass_time(travel_from, press_at - settle_ms, moving, path_travel);
    point_at(key5_x, key5_y);
    pass_time(press_at - settle_ms, press_at, moving, path_hover);
    button(True);
    pass_time(press_at, press_at + hold_ms, moving, path_hover);
  }
  double stamp = now_ms();
  button(False);
  return stamp;
}

/* After the last release: the X server's handling of this client's end (its shared memory, its
 * connection) would otherwise come while the program takes that release. */
static void let_the_last_release_through(void) { sleep_until(now_ms() + 300); }

static FILE* open_stamps(const char* path) {
  FILE* file = fopen(path, "w");
  if (!file) die("cannot write the stamps file");
  return file;
}

static int clicks(int count, double gap_ms, const char* hand, const char* path) {
  int travelling = strcmp(hand, "travel") == 0, moving = travelling || strcmp(hand, "moving") == 0;
  double stamp[count > 0 ? count : 1];
  point_at(key5_x, key5_y);
  double start = now_ms() + 300;
  for (int i = 0; i < count; ++i) {
    double press_at = start + i * gap_ms;
    stamp[i] = click(press_at - gap_ms + hold_ms, press_at, moving, travelling, i);
  }
  let_the_last_release_through();
  FILE* stamps = open_stamps(path);
  for (int i = 0; i < count; ++i) fprintf(stamps, "%.4f\n", stamp[i]);
  fclose(stamps);
  return 0;
}

static int move_for(double seconds) {
  double end = now_ms() + seconds * 1e3;
  for (double from = now_ms(); from < end; from += 150) pass_time(from, from + 150, 1, path_travel);
  point_at(key5_x, key5_y);
  return 0;
}

/* A sum of the pixels of text row 9 left of the circles (x 0 to 279, y 180 to 199 of the screen),
 * where a row's label and first digits stand. Read back through shared memory, which costs a fraction
 * of what XGetImage does. */
static unsigned long row_text_sum(XImage* image) {
  if (!XShmGetImage(display, target, image, 0, 0, AllPlanes)) die("cannot read the window back");
  int left = (shown_width - 640 * scale) / 2, top = (shown_height - 400 * scale) / 2;
  unsigned long sum = 0;
  for (int y = top + 180 * scale; y < top + 200 * scale; ++y) {
    const unsigned* line = (const unsigned*)(image->data + (long)y * image->bytes_per_line);
    for (int x = left; x < left + 280 * scale; ++x) sum = sum * 31 + (line[x] & 0xFFFFFF);
  }
  return sum;
}

/* For the recorded times: sends the Enter that ends the registration, watches the window until text
 * row 9 changes (the row's first frame: nothing is shown between that Enter and the row), then makes
 * `count` releases at a known schedule. STAMPS: first the end of the look that saw the row, then
 * each release. */
static int row(int count, const char* path) {
  if (!XShmQueryExtension(display)) die("no MIT-SHM extension");
  XShmSegmentInfo segment;
  XWindowAttributes attributes;
  XGetWindowAttributes(display, target, &attributes);
  XImage* image = XShmCreateImage(display, attributes.visual, (unsigned)attributes.depth, ZPixmap, NULL, &segment,
                                  (unsigned)shown_width, (unsigned)shown_height);
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, NULL);
  unsigned long before = row_text_sum(image);
  KeyCode enter = XKeysymToKeycode(display, XK_Return);
  XTestFakeKeyEvent(display, enter, True, CurrentTime);
  XTestFakeKeyEvent(display, enter, False, CurrentTime);
  XFlush(display);
  double give_up = now_ms() + 20000, seen = 0;
  while (!seen) {
    if (row_text_sum(image) != before) seen = now_ms();
    if (now_ms() > give_up) die("the row's text never came");
  }
  FILE* stamps = open_stamps(path);
  fprintf(stamps, "%.4f\n", seen);
  /* The schedule keeps every release at least 1.5 ms from a tick of the model (bench/README.md), so
   * that the program's own latency, a fraction of a millisecond, never counts; a release taken more
   * than 1.5 ms late, or a delay of the click sound that ends late, shows as an answer off. The first
   * release comes 1502.5 ms after the row was seen; after each answer the ticks restart with the
   * click sound's last delay, 130 ms after the release, so the next release falls 1.5 to 8.5 ms
   * into a tick, at a phase that changes from answer to answer. */
  double release_at = seen + 1502.5;
  for (int i = 0; i < count; ++i) {
    double stamp = click(release_at - hold_ms - 230, release_at - hold_ms, 0, 0, i);
    fprintf(stamps, "%.4f\n", stamp);
    release_at = stamp + 230 + 1.5 + fmod(i * 2.9, 7.0);
  }
  let_the_last_release_through();
  fclose(stamps);
  XShmDetach(display, &segment);
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: bench_hand clicks WINDOW N GAP_MS still|moving|travel STAMPS | move WINDOW SECONDS |"
            " row WINDOW N STAMPS\n");
    return 64;
  }
  display = XOpenDisplay(NULL);
  if (!display) die("no display");
  int event, error, major, minor;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) die("no XTEST extension");
  XSetErrorHandler(ignore_x_error);
  find_target(argv[2]);
  int status = 64;
  if (strcmp(argv[1], "clicks") == 0 && argc == 7)
    status = clicks(atoi(argv[3]), atof(argv[4]), argv[5], argv[6]);
  else if (strcmp(argv[1], "move") == 0 && argc == 4)
    status = move_for(atof(argv[3]));
  else if (strcmp(argv[1], "row") == 0 && argc == 5)
    status = row(atoi(argv[3]), argv[4]);
  XCloseDisplay(display);
  return status;
}
