// SPDX-License-Identifier: BSD-2-Clause
// Keypad tone synthesis, as the run sequence sees it.
#pragma once

#include <cstdint>

namespace synth {

inline bool last_was_tone = false; // set by a tone, cleared by a silence

[[nodiscard]] bool build_costab();
[[nodiscard]] bool play_key(char c);
// f1 and f2 are a key's row and column frequencies, so 697 to 1633 Hz, and
// ms is at most 10000: the 32-bit arithmetic relies on it, as four frames'
// step 4 * 1633 * 65536 (the largest table) and 10000 * 48500 (the highest
// rate a device may grant) both stay below 2^31.
[[nodiscard]] bool play_tone(int32_t f1, int32_t f2, int32_t ms);
[[nodiscard]] bool play_silence(int32_t ms);

// Frees what an earlier in-process run built, as reset_output does.
void reset_synth();

} // namespace synth
