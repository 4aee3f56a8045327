#include "odt/poll_driver.h"

#include "odt/transfer_engine.h"
#include "serial/comport.h"

#include <algorithm>
#include <chrono>

namespace odt {

namespace {

TransferTime steady_now()
{
    return std::chrono::duration_cast<TransferTime>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

PollDriver::PollDriver(serial::ComPort &port, TransferEngine &engine, QObject *parent)
    : QObject(parent)
    , engine_(engine)
    , clock_(steady_now)
{
    // The keystrokes' pace is measured in milliseconds.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PollDriver::poll);
    port.set_ready_read_handler([this] {
        if (running_)
            poll();
    });
}

void PollDriver::start()
{
    running_ = true;
    arm(clock_());
}

void PollDriver::stop()
{
    running_ = false;
    timer_.stop();
}

void PollDriver::poll()
{
    const TransferTime now = clock_();
    engine_.tick(now);
    if (after_tick_)
        after_tick_();
    if (running_)
        arm(now);
}

void PollDriver::wake()
{
    if (running_)
        arm(clock_());
}

void PollDriver::arm(TransferTime now)
{
    const TransferTime due = engine_.next_due();
    const TransferTime wait = due <= now ? TransferTime{} : std::min(due - now, poll_interval);
    // Rounded up: a timer that fires before the engine is due ticks for nothing.
    timer_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
}

} // namespace odt
