// SPDX-License-Identifier: BSD-2-Clause
/* The failing malloc, preloaded into numtone by the tests (memory_test.cpp):
 * a malloc of exactly FAILING_MALLOC_SIZE bytes fails with ENOMEM, and
 * every other call goes to glibc's.  Not for a sanitised build, whose free
 * would be handed glibc's memory.
 */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t);

void* malloc(size_t n) {
    static long fail = -2; /* -2: not read yet */
    if (fail == -2) {
        const char* s = getenv("FAILING_MALLOC_SIZE");
        fail = s != NULL ? atol(s) : -1;
    }
    if (fail >= 0 && n == (size_t)fail) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(n);
}
