/* A library that the exit tests preload into the station executable to make one kind of
 * call of a worker thread never return, as a worker stuck for good would be. The kind is
 * named by KELVANE_TEST_HOLD:
 *   "tile-decode"  png_read_info on any thread but the main one: the base map's decoding;
 *   "database"     sqlite3_close_v2: the database worker's last job at the exit;
 *   "name-lookup"  getaddrinfo: the tile server's name, looked up on Qt's own threads,
 *                  which the toolkit waits for when the process ends.
 * Every other call goes through unchanged. A held call waits until the process ends; the
 * first one to be held creates the file KELVANE_TEST_HOLD_MARK names, if any. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static int holding(const char* kind) {
  const char* hold = getenv("KELVANE_TEST_HOLD");
  return hold && strcmp(hold, kind) == 0;
}

static void holdForever(void) {
  const char* mark = getenv("KELVANE_TEST_HOLD_MARK");
  if (mark) {
    const int fd = open(mark, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  for (;;) pause();
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

void png_read_info(void* png, void* info) {
  if (holding("tile-decode") && syscall(SYS_gettid) != getpid()) holdForever();
  ((void (*)(void*, void*))next("png_read_info"))(png, info);
}

int sqlite3_close_v2(void* db) {
  if (holding("database")) holdForever();
  return ((int (*)(void*))next("sqlite3_close_v2"))(db);
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  if (holding("name-lookup")) holdForever();
  return ((int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**))next("getaddrinfo"))(
      node, service, hints, res);
}
