// The board's 7-bit console character set: what each received byte looks like.
#pragma once

#include <array>
#include <cstdint>

namespace terminal {

// Indexed by the low 7 bits of a received byte. The Cyrillic row follows
// КОИ-7 Н2; the control codes and a few punctuation codes are the board's own.
extern const std::array<char16_t, 128> dev_charset;

// A byte as the screen shows it: through dev_charset, letters in upper case.
char16_t shown_char(std::uint8_t byte);

} // namespace terminal
