// SPDX-License-Identifier: BSD-2-Clause
// The program in-process: see in_process.h.
#include "in_process.h"
#include "harness.h"

#include "cli/options.h"
#include "output.h"
#include "settings.h"
#include "synth.h"

#include <memory>

namespace {

// The words of the latest parse are held here because parsing can leave pointers into argv in the
// settings, as cli::settings.output_dev does for --output-dev; they are replaced only by the next
// parse.
std::unique_ptr<argv_of> kept; // the words of the last parse

// Settings, output and synthesis state all go back to their defaults before parsing, so no test
// sees what an earlier one set; the index of the first number is reported even when the parse
// fails.
bool parse_words(std::vector<std::string> args, int* first) {
    cli::settings = cli::Settings{};
    output::reset_output();
    synth::reset_synth();
    // The program name goes in front because parse_options reads an argv as main gets it, so for
    // the line "1" the first number sits at index 1.
    args.insert(args.begin(), "numtone");
    kept = std::make_unique<argv_of>(std::move(args));
    int at = -1;
    const bool ok = cli::parse_options(kept->argc(), kept->argv(), at);
    if (first != nullptr)
        *first = at;
    return ok;
}

} // namespace

bool parse_in_process(const std::string& line, int* first) {
    return parse_words(words(line), first);
}

// The steps run in main's order and stop at the first failure, since each && skips the ones after
// it; the trailing " 1" gives the parse the number argument it needs.
bool start_in_process(const std::string& output, const std::string& options) {
    std::vector<std::string> args = words("--use-audio 0 --output-dev");
    args.push_back(output);
    args = words_after(args, options + " 1");
    if (!parse_words(args, nullptr) || !output::open_output())
        return false;
    // The bits check comes after open_output, so a refused width still finds the output already
    // opened.
    if (cli::settings.bits != 8 && cli::settings.bits != 16)
        return false;
    output::sample_format = cli::settings.bits;
    return output::setup_audio() && synth::build_costab() && output::alloc_buf();
}

void end_in_process() {
    output::reset_output();
    synth::reset_synth();
}
