// Puts a setpoint block back on the board as a service engineer would with the
// console, and proves it. A small state machine over the transfer engine:
//
//   reading_before  the board's block, both halves, verified
//   asking          the operator sees every word, on the board and wanted;
//                   nothing is typed before "Записать"
//   writing         "173012/" and the new word's digits, closed with the
//                   console's CR, for each word that differs, as checked steps
//                   (odt/checked_typing.h): a word is deposited only by a CR
//                   that follows its whole, echoed digits
//   reading_after   both halves again, verified, compared with what was meant
//
// and back to idle with a line in the journal (odt/restore_journal.h) and the
// outcome for the operator. A digit lost is typed again; a board that stops
// answering mid-write ends the writing with the engine's time-out message, and
// what a word left half typed is cleaned up before anything else is typed, so
// that each word ends as it was or as wanted. The read-back follows at once,
// and says what the board holds, or that it could not be read.
//
// The engine runs one operation at a time: tick() runs after each of its ticks
// and starts the next step once the engine is idle.
#pragma once

#include "device/device_store.h"
#include "odt/console_step.h"
#include "odt/restore_journal.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace odt {

class TransferEngine;

struct RestoreRow {
    std::uint16_t address = 0;
    std::uint16_t on_board = 0;
    std::uint16_t wanted = 0;

    bool changed() const { return on_board != wanted; }
};
using RestoreRows = std::array<RestoreRow, device::setpoint_words>;

// The window's side: the question and the outcome.
class RestoreView {
public:
    virtual ~RestoreView() = default;
    // Shows the rows with "Записать" and "Отмена" and returns at once: the
    // answer comes through SetpointRestore::answer().
    virtual void ask_to_write(const RestoreRows &rows) = 0;
    // The outcome on the status line; a failure in a box as well.
    virtual void show_status(const QString &text) = 0;
    virtual void show_failure(const QString &text) = 0;
};

// What to write, and for the journal where it came from.
struct RestoreRequest {
    SetpointWords wanted{};
    QString journal_path;
    QString source; // the image file, or a note that the fields were edited by hand
    QString port;
};

// The deposits for the words of `wanted` that differ from `before`, in address
// order: from the console's prompt, a memory step for each word; words[i] is
// the word of steps[i + 1].
struct DepositPlan {
    ConsoleSteps steps;
    std::vector<int> words;
};
DepositPlan plan_deposits(const SetpointWords &before, const SetpointWords &wanted);

class SetpointRestore {
public:
    enum class Phase { idle, reading_before, asking, writing, reading_after };
    using Clock = std::function<QDateTime()>;

    SetpointRestore(TransferEngine &engine, device::DeviceStore &store, RestoreView &view,
        Clock clock = &QDateTime::currentDateTime);

    // Starts a restore; refused, with the reason, while another operation runs
    // or without an open port.
    QString start(const RestoreRequest &request);
    // The operator's answer to ask_to_write().
    void answer(bool write);
    // After every tick of the engine.
    void tick();

    Phase phase() const { return phase_; }
    bool busy() const { return phase_ != Phase::idle; }
    // Why a read may not start now, or nothing.
    QString read_refusal() const;

private:
    QString read_half(Phase phase, device::SetpointHalf half);
    void half_read();
    void read_failed();
    void ask();
    void written();
    void compare();
    void finish(const QString &result, const QString &failure);

    TransferEngine &engine_;
    device::DeviceStore &store_;
    RestoreView &view_;
    Clock clock_;

    Phase phase_ = Phase::idle;
    device::SetpointHalf half_ = device::SetpointHalf::low;
    RestoreRequest request_;
    RestoreRecord record_;
    DepositPlan plan_;
    QString interruption_; // why the writing ended before its last word, or nothing
};

} // namespace odt
