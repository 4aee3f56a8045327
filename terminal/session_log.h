// The record of a session with the board, in a UTF-8 text file: the board's lines
// as the screen shows them (the board's characters; its carriage return, which
// the screen shows as a blank, and trailing blanks left out), a line "> ..." for
// each line that the tool or the operator typed, and a note in place of the bytes
// of each capture. Each line may begin with the time it was written:
//
//   12:00:00.000 [журнал сеанса начат 2026-12-16 12:00:00]
//   12:00:01.250 > R1/060000
//   12:00:01.300 *R1/000000 060000
//   12:00:09.800 [8192 байта: банк 2, страница 0]
//   12:00:10.400 [после конца передачи отброшено: 5120 байт]
//   12:00:21.100 [Итог: плата совпадает с образом]
//
// A typed line ends with the carriage return or line feed that ends it on the
// board; a board's line with its line feed. What is still open goes out before a
// note and when the log stops. A new log goes to the end of its file, so that an
// older one is never lost. A write that fails ends the log and keeps the reason:
// the session goes on without it. What the failed write put in the file is cut
// off again, so the log ends with its last whole line; a log that could not
// write its start line leaves no file it created.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>

namespace terminal {

class SessionLog {
public:
    using Clock = std::function<QDateTime()>;
    struct Failure {
        QString file_name; // absolute, with the platform's separators; empty while nothing failed
        QString reason; // the system's own words
    };

    explicit SessionLog(Clock clock = &QDateTime::currentDateTime);
    ~SessionLog();
    SessionLog(const SessionLog &) = delete;
    SessionLog &operator=(const SessionLog &) = delete;

    // Opens `file_name` to add to it and writes the start line; false, with
    // failure() saying why, when either fails. A running log is stopped first.
    bool start(const QString &file_name);
    // Writes what is still open and the stop line, then closes the file.
    void stop();
    bool active() const { return file_.isOpen(); }
    QString file_name() const { return file_.fileName(); }

    // Whether each line begins with the time; may change while the log runs.
    void set_time_stamps(bool on) { time_stamps_ = on; }
    bool time_stamps() const { return time_stamps_; }

    // The board's bytes that the screen shows.
    void received(const std::uint8_t *bytes, int count);
    // One byte that the tool or the operator typed to the board.
    void typed(std::uint8_t byte);
    // A capture took `bytes` from the line as data for `source` ("банк 2, страница 0").
    void captured(int bytes, const QString &source);
    // `bytes` the board sent after a transfer ended early, dropped as data.
    void dropped(int bytes);
    // The tool's own words on what it did, such as a check's result: each line of `text` a note.
    void remark(const QString &text);

    const Failure &failure() const { return failure_; }
    // Called when the log fails: a start that cannot open or write its file, or a
    // later write, which ends the log.
    void set_failure_handler(std::function<void()> handler) { on_failure_ = std::move(handler); }

private:
    void note(const QString &text);
    void flush_open_lines();
    bool write_line(const QString &text);
    void fail(const QString &reason);

    Clock clock_;
    QFile file_;
    bool time_stamps_ = true;
    QString board_line_;
    QString typed_line_;
    Failure failure_;
    std::function<void()> on_failure_;
};

} // namespace terminal
