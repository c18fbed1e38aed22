// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
/* Preloaded into the terminal by end-to-end tests that put it on a pseudo-terminal.
 * A pty has no modem lines, so the serial back end's DTR and RTS calls fail there, as
 * they should on a real port without them. This library lets the four modem-line
 * requests succeed on pty slaves only, keeps the lines' state, and appends each change
 * to the file named by QUORVEL_MODEM_LOG ("DTR 1", "RTS 0", one a line, in order), so a
 * test can check the power-on sequence. Every other request goes to the real ioctl. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

static pthread_mutex_t lines_lock = PTHREAD_MUTEX_INITIALIZER;
static int lines = TIOCM_DTR | TIOCM_RTS; /* open() raises both */

static int is_pty_slave(int fd)
{
    struct stat st;
    /* Unix98 pty slaves have the majors 136 to 143. */
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136
           && major(st.st_rdev) <= 143;
}

static void log_change(int before, int after)
{
    const char *path = getenv("QUORVEL_MODEM_LOG");
    if (!path || !*path)
        return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[32];
    int n;
    if ((before ^ after) & TIOCM_DTR) {
        n = snprintf(text, sizeof text, "DTR %d\n", (after & TIOCM_DTR) ? 1 : 0);
        if (write(fd, text, (size_t)n) != n) { /* the test sees the gap */
        }
    }
    if ((before ^ after) & TIOCM_RTS) {
        n = snprintf(text, sizeof text, "RTS %d\n", (after & TIOCM_RTS) ? 1 : 0);
        if (write(fd, text, (size_t)n) != n) { /* the test sees the gap */
        }
    }
    close(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);

    if ((request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET)
        && argument && is_pty_slave(fd)) {
        int *bits = (int *)argument;
        pthread_mutex_lock(&lines_lock);
        const int before = lines;
        if (request == TIOCMBIS)
            lines |= *bits & (TIOCM_DTR | TIOCM_RTS);
        else if (request == TIOCMBIC)
            lines &= ~(*bits & (TIOCM_DTR | TIOCM_RTS));
        else if (request == TIOCMSET)
            lines = *bits & (TIOCM_DTR | TIOCM_RTS);
        else
            *bits = lines;
        log_change(before, lines);
        pthread_mutex_unlock(&lines_lock);
        return 0;
    }

    static int (*real_ioctl)(int, unsigned long, ...);
    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real_ioctl(fd, request, argument);
}
