/* Loaded with LD_PRELOAD, makes one kind of system call misbehave on the
 * files whose path holds a text, from the Nth such call on:
 *   TOLVEX_FAULT_CALL    open (reading), read, write, fsync, rename, close or unlink
 *   TOLVEX_FAULT_PATH    a text the file's path (a rename's new name) holds; empty: any file;
 *                        ending with "$": a text the path ends with (a folder, not its files)
 *   TOLVEX_FAULT_NTH     the first call acted on, counting from 1 (default 1)
 *   TOLVEX_FAULT_TIMES   how many calls in a row are acted on (default 1; 0: every one)
 *   TOLVEX_FAULT_ACTION  fail (the call returns -1 with errno TOLVEX_FAULT_ERRNO, default EIO),
 *                        kill-before or kill-after (the process gets SIGKILL before or
 *                        after the call is made)
 *   TOLVEX_FAULT_RECORD  a file that gets a line for each call acted on
 * Sockets, pipes and other descriptors that are no file never match a path.
 * A test's way to fail a disk at an exact point, or end the process there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/* The call as the C library makes it. */
#define REAL(name)                          \
  static __typeof__(&name) real_##name;     \
  if (real_##name == NULL) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

enum { kFail, kKillBefore, kKillAfter };

static const char* setting(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value != NULL ? value : fallback;
}

static const char* faultCall(void) { return setting("TOLVEX_FAULT_CALL", ""); }

static int action(void) {
  const char* name = setting("TOLVEX_FAULT_ACTION", "fail");
  if (strcmp(name, "kill-before") == 0) return kKillBefore;
  if (strcmp(name, "kill-after") == 0) return kKillAfter;
  return kFail;
}

static atomic_long matchingCalls;

static void record(const char* call, const char* path) {
  const char* file = getenv("TOLVEX_FAULT_RECORD");
  if (file == NULL || *file == '\0') return;
  REAL(open);
  REAL(write);
  REAL(close);
  const int fd = real_open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[4200];
  const int length = snprintf(line, sizeof line, "%s %s\n", call, path);
  if (length > 0) real_write(fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
  real_close(fd);
}

/* Whether this call is one to act on: of the kind, on a matching file, and
 * within the calls chosen. */
static int chosen(const char* call, const char* path) {
  if (strcmp(faultCall(), call) != 0 || path == NULL) return 0;
  const char* part = setting("TOLVEX_FAULT_PATH", "");
  const size_t length = strlen(part);
  if (length > 0 && part[length - 1] == '$') {
    const size_t pathLength = strlen(path);
    if (pathLength < length - 1 || strncmp(path + pathLength - (length - 1), part, length - 1) != 0) return 0;
  } else if (length > 0 && strstr(path, part) == NULL) {
    return 0;
  }
  const long nth = atol(setting("TOLVEX_FAULT_NTH", "1"));
  const long times = atol(setting("TOLVEX_FAULT_TIMES", "1"));
  const long index = atomic_fetch_add(&matchingCalls, 1) + 1;
  if (index < nth || (times > 0 && index >= nth + times)) return 0;
  record(call, path);
  return 1;
}

/* The path of a descriptor that is a file, NULL for any other. */
static const char* pathOf(int fd, char* buffer, size_t size) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return NULL;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, buffer, size - 1);
  if (length < 0) return NULL;
  buffer[length] = '\0';
  return buffer;
}

/* Acts before the call: dies, or answers whether the call must fail. */
static int before(int act) {
  if (!act) return 0;
  if (action() == kKillBefore) raise(SIGKILL);
  return action() == kFail;
}

static void after(int act) {
  if (act && action() == kKillAfter) raise(SIGKILL);
}

static int failure(void) {
  errno = atoi(setting("TOLVEX_FAULT_ERRNO", "5"));
  return -1;
}

/* The mode argument of an open that creates a file. */
#define MODE_OF(flags, mode)                    \
  do {                                          \
    if ((flags) & (O_CREAT | O_TMPFILE)) {      \
      va_list arguments;                        \
      va_start(arguments, flags);               \
      (mode) = (mode_t)va_arg(arguments, int);  \
      va_end(arguments);                        \
    }                                           \
  } while (0)

/* An open, for reading only, of a matching file. */
static int openFile(int (*real)(const char*, int, ...), const char* path, int flags, mode_t mode) {
  const int act = (flags & O_ACCMODE) == O_RDONLY && chosen("open", path);
  if (before(act)) return failure();
  const int fd = real(path, flags, mode);
  after(act);
  return fd;
}

int open(const char* path, int flags, ...) {
  REAL(open);
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return openFile(real_open, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  REAL(open64);
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return openFile(real_open64, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  REAL(read);
  if (strcmp(faultCall(), "read") != 0) return real_read(fd, buffer, count);
  char path[4096];
  const int act = chosen("read", pathOf(fd, path, sizeof path));
  if (before(act)) return failure();
  const ssize_t got = real_read(fd, buffer, count);
  after(act);
  return got;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  REAL(write);
  if (strcmp(faultCall(), "write") != 0) return real_write(fd, buffer, count);
  char path[4096];
  const int act = chosen("write", pathOf(fd, path, sizeof path));
  if (before(act)) return failure();
  const ssize_t written = real_write(fd, buffer, count);
  after(act);
  return written;
}

int fsync(int fd) {
  REAL(fsync);
  char path[4096];
  const int act = strcmp(faultCall(), "fsync") == 0 && chosen("fsync", pathOf(fd, path, sizeof path));
  if (before(act)) return failure();
  const int result = real_fsync(fd);
  after(act);
  return result;
}

int close(int fd) {
  REAL(close);
  char path[4096];
  const int act = strcmp(faultCall(), "close") == 0 && chosen("close", pathOf(fd, path, sizeof path));
  if (act && action() == kFail) {
    /* As Linux does: the descriptor is gone all the same. */
    real_close(fd);
    return failure();
  }
  if (before(act)) return failure();
  const int result = real_close(fd);
  after(act);
  return result;
}

int unlink(const char* path) {
  REAL(unlink);
  const int act = chosen("unlink", path);
  if (before(act)) return failure();
  const int result = real_unlink(path);
  after(act);
  return result;
}

int rename(const char* from, const char* to) {
  REAL(rename);
  const int act = chosen("rename", to);
  if (before(act)) return failure();
  const int result = real_rename(from, to);
  after(act);
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  REAL(renameat2);
  const int act = chosen("rename", to);
  if (before(act)) return failure();
  const int result = real_renameat2(fromDir, from, toDir, to, flags);
  after(act);
  return result;
}
