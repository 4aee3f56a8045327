// Ticks the transfer engine as the board's bytes come in and as its keystrokes
// and time-outs fall due: on the port's readyRead, and on a single-shot timer
// set for the engine's next due time, never more than the 50 ms poll away. So
// an echo-paced script goes on as soon as the board has answered, the screen
// shows what arrives at once, and an idle line is still polled every 50 ms.
// The window and the command-line reader each run one in their event loop.
//
// The time a tick is given comes from the steady clock, or from a test.
#pragma once

#include "odt/transfer_time.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace serial {
class ComPort;
} // namespace serial

namespace odt {

class TransferEngine;

class PollDriver : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<TransferTime()>;

    PollDriver(serial::ComPort &port, TransferEngine &engine, QObject *parent = nullptr);

    // Ticks from now on, by themselves; stop(): only poll() ticks (a test's hand).
    void start();
    void stop();
    bool running() const { return running_; }

    // One tick now; running, the next is then set up.
    void poll();
    // The engine has a new plan (an operation started): tick when it is due.
    void wake();

    void set_clock(Clock clock) { clock_ = std::move(clock); }
    // The clock's reading now: the time the ticks are given.
    odt::TransferTime now() const { return clock_(); }
    // Runs after every tick, before the next is set up: what follows the
    // engine's operations may start the next one.
    void set_after_tick(std::function<void()> after) { after_tick_ = std::move(after); }
    const QTimer &timer() const { return timer_; }

private:
    void arm(TransferTime now);

    TransferEngine &engine_;
    QTimer timer_;
    Clock clock_;
    std::function<void()> after_tick_;
    bool running_ = false;
};

} // namespace odt
