// Standard error as the reader speaks on it: the read's progress in the window's words
// ("Микросхема 3 из 16 · 42 % · осталось 1:40"), and its messages.
//
// On a terminal the progress is one line that rewrites itself, and a message goes above it.
// Anywhere else (a log file, a pipe) nothing is ever taken back: a progress line is written
// when another chip or setpoint half starts, and otherwise every few seconds. Quiet, the
// progress and the messages of a read that goes well are left out; faults are always said.
#pragma once

#include "odt/transfer_progress.h"

#include <QString>
#include <QTextStream>

#include <chrono>

class ProgressLine {
public:
    enum class Mode { terminal, lines, quiet };
    using Clock = std::chrono::steady_clock;

    // How often a line of progress goes out when standard error is no terminal.
    static constexpr auto line_interval = std::chrono::seconds(5);

    ProgressLine(QTextStream &out, Mode mode);
    // The mode for standard error as it is now: a terminal, or not; quiet when asked.
    static Mode mode_for_stderr(bool quiet);

    void show(const odt::TransferProgress &progress, Clock::time_point now = Clock::now());
    // A line of its own that the read goes well with; left out when quiet.
    void say(const QString &text);
    // A fault, said even when quiet.
    void warn(const QString &text);
    // The progress line, if one is shown, is taken away.
    void clear();

private:
    void write_line(const QString &text);

    QTextStream &out_;
    Mode mode_;
    QString shown_; // on a terminal: the progress line standing there now
    odt::TransferProgress last_{}; // the progress last written as a line
    Clock::time_point last_line_{};
};
