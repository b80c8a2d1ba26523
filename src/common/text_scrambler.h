// The program's own reversible scrambling of short texts (ENCRIPT,
// ENCRIPT2). It hides a text from a casual look and nothing more: it is kept
// only for the saved MySQL settings and the user columns already stored
// this way, never for anything new. Files holding its output are written
// mode 0600.
//
// Scrambling trims the text (blanks at both ends), reverses it and moves
// every byte up by a fixed amount (modulo 256); unscrambling trims,
// reverses, moves down and pads with blanks to the length it was given.
#pragma once

#include <string>
#include <string_view>

namespace zx::common {

inline constexpr int kScrambleShift = 7;    // ENCRIPT
inline constexpr int kScramble2Shift = 17;  // ENCRIPT2 when no shift is given

// ENCRIPT(text, scramble): an empty text comes back unchanged.
std::string scrambleText(std::string_view text, bool scramble);

// ENCRIPT2(text, scramble, shift): the scrambled form begins with the
// two-digit shift scrambled by ENCRIPT; a shift outside 1..99 takes the
// default. Unscrambling reads the shift back from the text.
std::string scrambleText2(std::string_view text, bool scramble, int shift = kScramble2Shift);

}  // namespace zx::common
