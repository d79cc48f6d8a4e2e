// SPDX-License-Identifier: BSD-2-Clause
#include "cli.h"

// Returns numtone_main's exit status: 0 on success, 1 on failure.
int main(int argc, char** argv) {
    return cli::numtone_main(argc, argv);
}
