// Preloaded into sumchart by read_error.sh: a file whose name holds
// $SUMCHART_EIO_NAME reads as it is for its first $SUMCHART_EIO_AFTER bytes,
// and then fails with EIO, as a bad sector or a lost network share does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef FILE* (*fopen_function)(const char*, const char*);

struct failing_file {
  FILE* real;
  long left;  // bytes still read as they are
};

static ssize_t failing_read(void* cookie, char* buffer, size_t size) {
  struct failing_file* file = cookie;
  if (file->left <= 0) {
    errno = EIO;
    return -1;
  }
  if ((long)size > file->left) size = (size_t)file->left;
  size_t n = fread(buffer, 1, size, file->real);
  file->left -= (long)n;
  return (ssize_t)n;
}

static int failing_close(void* cookie) {
  struct failing_file* file = cookie;
  int status = fclose(file->real);
  free(file);
  return status;
}

static FILE* failing(FILE* real, const char* path, const char* mode) {
  const char* name = getenv("SUMCHART_EIO_NAME");
  if (!real || !name || !strstr(path, name) || mode[0] != 'r') return real;
  struct failing_file* file = malloc(sizeof *file);
  if (!file) return real;
  file->real = real;
  file->left = atol(getenv("SUMCHART_EIO_AFTER") ? getenv("SUMCHART_EIO_AFTER") : "0");
  cookie_io_functions_t functions = {failing_read, NULL, NULL, failing_close};
  return fopencookie(file, mode, functions);
}

static FILE* open_file(const char* symbol, const char* path, const char* mode) {
  fopen_function real_open = (fopen_function)dlsym(RTLD_NEXT, symbol);
  return failing(real_open(path, mode), path, mode);
}

// A file opened by its descriptor (as the outputs of many files read theirs) is known by its name.
FILE* fdopen(int fd, const char* mode) {
  typedef FILE* (*fdopen_function)(int, const char*);
  fdopen_function real_open = (fdopen_function)dlsym(RTLD_NEXT, "fdopen");
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  path[n < 0 ? 0 : n] = '\0';
  return failing(real_open(fd, mode), path, mode);
}

FILE* fopen(const char* path, const char* mode) { return open_file("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return open_file("fopen64", path, mode); }
