// SPDX-License-Identifier: BSD-2-Clause
// The program in-process, for the unit tests that call its subsystems: its
// settings read from a case line as main reads them, and its start-up run
// in main's order, so that a test calls the output and the synthesis as a
// run would and looks at their state through the program's own headers.
#pragma once

#include <string>

// Reads the line as numtone's arguments (after its name), from the
// defaults and with nothing of an earlier run left, as main does; first
// gets the index of the first number argument.  False where the line is
// refused; its message goes to standard error.  The words stay until the
// next call: --output-dev borrows its path from them.
bool parse_in_process(const std::string& line, int* first = nullptr);

// Parses "--use-audio 0 --output-dev OUTPUT", then the options, then a
// number; then starts up as main does after the parse: opens the output,
// checks --bits and sets the sample format from it, sends no device
// requests, builds the cosine table and allocates the block.  False where
// a step fails.  Nothing is played: the test plays what it likes.
bool start_in_process(const std::string& output, const std::string& options = "");

// Drops what a run left, its output closed unflushed: after each test.
void end_in_process();
