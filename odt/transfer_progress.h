// How far the transfer under way has come, as the engine counts it, and the
// status bar's words for it and for the bank being read: "Микросхема 3 из 6 · 42 % · осталось 1:40",
// "Банк 2 Страница 0 · 42 % · осталось 0:05", "Блок уставок · 50 %"; a run that
// reads its setpoint halves after its chips: "Блок уставок · 98 % · осталось 0:03"; and of a
// check against an image "Сверка: микросхема 3 из 16 · 12 % · осталось 0:14", "Сверка: блок
// уставок · 96 %".
#pragma once

#include "odt/transfer_time.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace odt {

struct TransferProgress {
    enum class Kind {
        none, // nothing runs
        run, // "Считать матобеспечение"
        bank, // one bank page
        setpoints, // a half of the setpoint block
        board_sum, // the board sums a bank: its answer is on the screen
        check, // "Сверить с образом…"
    };
    Kind kind = Kind::none;
    // A run: the chip being read, counted from 1 among the configuration's ROM
    // chips in slot order, and how many there are; a re-read keeps its number.
    // A check: the same of the chip being checked, and 0 while the setpoint block is.
    int chip = 0;
    int chips = 0;
    // A bank: its cell.
    std::int32_t tag = 0;
    // Of the whole transfer, re-reads included, by the time its parts take.
    int percent = 0;
    // At the line's measured rate; none before it has been measured.
    std::optional<TransferTime> time_left;
    // A run: its setpoint halves are being read, after its chips.
    bool setpoints = false;

    bool running() const { return kind != Kind::none; }
    friend bool operator==(const TransferProgress &, const TransferProgress &) = default;
};

// The status bar's text; empty when nothing runs or the board sums a bank.
QString progress_text(const TransferProgress &progress);
// "Банк 3 Страница 0" for a cell tag: the bank being read, in panel 1 and in the progress.
QString bank_page_text(std::int32_t tag);

} // namespace odt
