// SPDX-License-Identifier: BSD-2-Clause
/* The stand-in sound device, preloaded into numtone by the tests: it answers
 * the OSS requests on any descriptor, logs them with every write and close,
 * and misbehaves as the STAND_IN_* variables say.  stand_in_device.h lists
 * the variables and the log's lines, and runs numtone on it.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/soundcard.h>
#include <sys/types.h>
#include <unistd.h>

// Opened on the first note that finds STAND_IN_LOG, then kept for the rest of the process; -1
// until then.
static int log_fd = -1;

// With STAND_IN_LOG unset or its file not opening, the line is dropped, and the open is tried
// again at the next note.
static void note(const char* fmt, ...) {
    if (log_fd < 0) {
        const char* path = getenv("STAND_IN_LOG");
        if (path == NULL)
            return;
        log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log_fd < 0)
            return;
    }
    va_list ap;
    va_start(ap, fmt);
    vdprintf(log_fd, fmt, ap);
    va_end(ap);
}

static int env_int(const char* name, int fallback) {
    const char* s = getenv(name);
    // An empty value counts as unset; a value atoi cannot read gives 0.
    return s != NULL && *s != '\0' ? atoi(s) : fallback;
}

// The value asked for is logged before it changes: with STAND_IN_SPEED=7999, a request for 8000
// logs "ioctl SPEED 8000" and returns 0 with *arg set to 7999; a request that STAND_IN_FAIL names
// returns -1 with errno from STAND_IN_ERRNO, or EINVAL.
static int answer(const char* name, int* arg) {
    note("ioctl %s %d\n", name, *arg);
    const char* failing = getenv("STAND_IN_FAIL");
    if (failing != NULL && strcmp(failing, name) == 0) {
        errno = env_int("STAND_IN_ERRNO", EINVAL);
        return -1;
    }
    char var[32];
    snprintf(var, sizeof var, "STAND_IN_%s", name);
    *arg = env_int(var, *arg);
    return 0;
}

static int open_as_asked(const char* name, const char* path, int flags, va_list ap) {
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
    const char* instead = getenv("STAND_IN_DEV_DSP");
    if (instead != NULL && strcmp(path, "/dev/dsp") == 0)
        path = instead;
    // The mode is read from the arguments only with these flags, since a mode is passed only then.
    if (flags & (O_CREAT | O_TMPFILE))
        return real(path, flags, va_arg(ap, mode_t));
    return real(path, flags);
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int r = open_as_asked("open", path, flags, ap);
    va_end(ap);
    return r;
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int r = open_as_asked("open64", path, flags, ap);
    va_end(ap);
    return r;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    // These three are answered without using the descriptor, so a plain file serves as the device;
    // every other request goes to the real ioctl with its one pointer argument.
    switch (request) {
    case SNDCTL_DSP_CHANNELS:
        return answer("CHANNELS", arg);
    case SNDCTL_DSP_SETFMT:
        return answer("SETFMT", arg);
    case SNDCTL_DSP_SPEED:
        return answer("SPEED", arg);
    }
    int (*real)(int, unsigned long, ...) =
        (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real(fd, request, arg);
}

ssize_t write(int fd, const void* p, size_t n) {
    // Counts writes on every descriptor but the log's; with STAND_IN_WRITE_EINTR the 1st, 3rd, 5th
    // and so on fail, so each retry goes through.
    static unsigned calls;
    ssize_t (*real)(int, const void*, size_t) =
        (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (fd == log_fd)
        return real(fd, p, n);
    ++calls;
    if (getenv("STAND_IN_WRITE_EINTR") != NULL && calls % 2 == 1) {
        note("write %zu EINTR\n", n);
        errno = EINTR;
        return -1;
    }
    if (getenv("STAND_IN_WRITE_EAGAIN") != NULL && calls % 2 == 1) {
        note("write %zu EAGAIN\n", n);
        errno = EAGAIN;
        return -1;
    }
    // Standard error and empty writes pass, so numtone's messages still get out.
    if (getenv("STAND_IN_WRITE_ZERO") != NULL && fd != 2 && n > 0) {
        note("write %zu ZERO\n", n);
        return 0;
    }
    size_t max = (size_t)env_int("STAND_IN_WRITE_MAX", 0);
    // Unset or 0 means no limit; with 1000, a write of 4096 hands on 1000 bytes and logs "write
    // 1000", whatever the real write returns.
    if (max > 0 && n > max)
        n = max;
    ssize_t r = real(fd, p, n);
    note("write %zu\n", n);
    return r;
}

int close(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
    int r = real(fd);
    // Logged before any forced failure, so every close leaves a line.
    note("close\n");
    int e = env_int("STAND_IN_CLOSE_ERRNO", 0);
    if (e != 0) {
        errno = e;
        return -1;
    }
    return r;
}
