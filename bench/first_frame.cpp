// Figure 5: from exec to the first frame on screen, seen from outside as a subject would see it: an
// X client that watches the display for digisum's window and reads back its pixels. The program's
// first frame, its empty screen, is black like a window not yet drawn (the root is black too), so
// the frame timed is the first one with something on it: the start question, which the program
// shows straight after. Also the memory high-water mark of the process at that moment.
// The pixels are read back through shared memory (MIT-SHM): XGetImage would copy the 4 MB of a
// 1280x800 window through the X connection at every look, 7 to 15 ms each, which the figure would
// count. With "--once WINDOW COMMAND..." it times one start of any program (the peers of figure 2)
// and prints the milliseconds alone.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_common.h"

extern char** environ;

namespace {
constexpr int runs = 5;

// Windows come and go while they are looked at (SDL makes helper windows, a run ends): not an error.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The window's WM_NAME, of whatever type (STRING or UTF8_STRING, which XFetchName leaves out), is name.
bool has_name(Display* display, Window window, const char* name) {
  XTextProperty title;
  if (!XGetWMName(display, window, &title) || !title.value) return false;
  bool same = title.nitems == std::strlen(name) && std::memcmp(title.value, name, title.nitems) == 0;
  XFree(title.value);
  return same;
}

Window find_window(Display* display, Window parent, const char* name) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (has_name(display, children[i], name) && XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i];
    if (!found) found = find_window(display, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

enum class shown { gone, blank, question };

// Where the first frame's drawing lies in the window, and how many pixels it lights: found on a
// first start that reads the whole window, then the only part read back. Reading all 4 MB of a
// 1280x800 window at every look kept the X server busy copying, and the program's start-up, a
// hundred round trips to that server, waited behind it (SDL's start took 50 ms in place of 20).
struct drawn_part {
  int x = 0, y = 0, w = 0, h = 0;  // w 0: not found yet, the whole window is read
  long lit = 0;
};

// A shared-memory image of the part's size, made again when the size changes.
struct shared_image {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};

  void release(Display* display) {
    if (!image) return;
    XShmDetach(display, &segment);
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    image = nullptr;
  }

  bool fit(Display* display, const XWindowAttributes& attributes, int w, int h) {
    if (image && image->width == w && image->height == h) return true;
    release(display);
    image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                            &segment, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image) return false;
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // freed once both sides have let go of it
    return true;
  }
};
shared_image read_back;

// The first frame with something on it: on the whole window, some thousand lit pixels on black (the
// cursor alone lights 64); on the part found, half of what it lit then. Finding it whole, records
// the part into *found.
shown what_is_shown(Display* display, Window window, drawn_part* part) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return shown::gone;
  bool whole = part->w == 0;
  int left = whole ? 0 : part->x, top = whole ? 0 : part->y;
  int w = whole ? attributes.width : part->w, h = whole ? attributes.height : part->h;
  if (left + w > attributes.width || top + h > attributes.height) return shown::blank;
  if (!read_back.fit(display, attributes, w, h)) return shown::gone;
  if (!XShmGetImage(display, window, read_back.image, left, top, AllPlanes)) return shown::gone;
  const XImage* image = read_back.image;
  long lit = 0;
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<long>(y) * image->bytes_per_line);
    for (int x = 0; x < w; ++x)
      if ((row[x] & 0xFFFFFF) != 0) {
        ++lit;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  }
  if (!whole) return 2 * lit < part->lit ? shown::blank : shown::question;
  if (lit < 1000) return shown::blank;
  *part = drawn_part{x0, y0, x1 - x0 + 1, y1 - y0 + 1, lit};
  return shown::question;
}

// A field of /proc/PID/status, in KiB.
long status_kb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word)
    if (word == field) {
      long kb = 0;
      status >> kb;
      return kb;
    }
  return 0;
}

struct start_up {
  double window_ms = 0, question_ms = 0;
  long high_water = 0, private_kb = 0, file_kb = 0;
};

// One start of the program of argv (null-terminated) whose window has the name given.
start_up one_start(Display* display, char* const* argv, const char* name, drawn_part* part) {
  start_up seen;
  pid_t pid = 0;
  double exec_ms = monotonic_ms();
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "bench_first_frame: cannot start %s\n", argv[0]);
    std::exit(1);
  }
  Window window = 0;
  // A look every quarter of a millisecond: the X server that the program talks to stays free.
  timespec between_looks{0, 250000};
  while (monotonic_ms() - exec_ms < 5000) {
    nanosleep(&between_looks, nullptr);
    if (!window) {
      window = find_window(display, DefaultRootWindow(display), name);
      if (window) seen.window_ms = monotonic_ms() - exec_ms;
      continue;
    }
    shown now = what_is_shown(display, window, part);
    double at = monotonic_ms() - exec_ms;
    if (now == shown::gone) window = 0;
    if (now == shown::question) {
      seen.question_ms = at;
      break;
    }
  }
  seen.high_water = status_kb(pid, "VmHWM:");
  seen.private_kb = status_kb(pid, "RssAnon:");
  seen.file_kb = status_kb(pid, "RssFile:");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  // Its window must be gone before the next start looks for one.
  while (find_window(display, DefaultRootWindow(display), name)) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return seen;
}
}  // namespace

int main(int argc, char** argv) {
  bool once = argc >= 4 && std::strcmp(argv[1], "--once") == 0;
  if (argc != 2 && !once) {
    std::fprintf(stderr,
                 "usage: bench_first_frame DIGISUM (run where DIGISUM.NUM and panels.ptn are)\n"
                 "       bench_first_frame --once WINDOW COMMAND...\n");
    return 64;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench_first_frame: no display\n");
    return 1;
  }
  XSetErrorHandler(ignore_x_error);
  drawn_part part;
  if (once) {
    one_start(display, argv + 3, argv[2], &part);  // finds the part that the first frame draws
    start_up seen = one_start(display, argv + 3, argv[2], &part);
    read_back.release(display);
    XCloseDisplay(display);
    std::printf("%.1f\n", seen.question_ms);
    return seen.question_ms > 0 ? 0 : 1;
  }
  std::vector<double> window, question;
  start_up most{};
  char* digisum[] = {argv[1], nullptr};
  one_start(display, digisum, "digisum", &part);
  for (int i = 0; i < runs; ++i) {
    start_up seen = one_start(display, digisum, "digisum", &part);
    window.push_back(seen.window_ms);
    question.push_back(seen.question_ms);
    if (seen.high_water > most.high_water) most = seen;
  }
  read_back.release(display);
  XCloseDisplay(display);
  // A start whose question was never seen counts as 0 and fails the figure.
  double asked = percentile(question, 0.5);
  bool all_seen = *std::min_element(question.begin(), question.end()) > 0;
  print_figure("5a exec to the first frame: start question", "under 100 ms", all_seen && asked < 100,
               "median %.1f ms of %d (%.1f to %.1f; window mapped: %.1f)", asked, runs, percentile(question, 0),
               percentile(question, 1), percentile(window, 0.5));
  std::printf("%-46s %-30s %-4s  VmHWM %.1f MiB: %.1f private, %.1f pages of libraries\n",
              "5b memory high-water mark at the question", "(no target)", "", most.high_water / 1024.0,
              most.private_kb / 1024.0, most.file_kb / 1024.0);
  return 0;
}
