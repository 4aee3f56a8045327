// A board word as the operator types it (octal, 1 to 6 digits, 0 to 177777) and
// as the console prints it.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace device {

// Six octal digits, as the console prints a word: "001750".
QString octal_word_text(std::uint16_t value);

// The word, or nothing with `reason` saying what is wrong, in the operator's words.
std::optional<std::uint16_t> parse_octal_word(const QString &text, QString *reason);

} // namespace device
