#include "terminal/session_log.h"

#include "image/file_save.h"
#include "terminal/byte_word.h"
#include "terminal/charset.h"

#include <QDir>
#include <QFileInfo>

namespace terminal {

namespace {

constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;

// The board's carriage return, and a line feed that came with bit 7 set, stay in
// their line on the screen as blank cells; in a text file they are blanks too.
QString as_shown(QString line)
{
    line.replace(QChar(u'\r'), QChar(u' '));
    line.replace(QChar(u'\n'), QChar(u' '));
    while (line.endsWith(QChar(u' ')))
        line.chop(1);
    return line;
}

QString date_time(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

SessionLog::SessionLog(Clock clock)
    : clock_(std::move(clock))
{
}

SessionLog::~SessionLog()
{
    // Whoever would be told of a failure may be gone already.
    on_failure_ = nullptr;
    stop();
}

bool SessionLog::start(const QString &file_name)
{
    stop();
    failure_ = {};
    board_line_.clear();
    typed_line_.clear();
    file_.setFileName(file_name);
    const bool existed = QFileInfo::exists(file_name);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        fail(file_.errorString());
        return false;
    }
    if (write_line(QStringLiteral("[журнал сеанса начат %1]").arg(date_time(clock_()))))
        return true;
    // A log that could not write its first line leaves no empty file behind.
    if (!existed)
        QFile::remove(file_name);
    return false;
}

void SessionLog::stop()
{
    if (!active())
        return;
    flush_open_lines();
    if (write_line(QStringLiteral("[журнал сеанса остановлен %1]").arg(date_time(clock_()))))
        file_.close();
}

void SessionLog::received(const std::uint8_t *bytes, int count)
{
    for (int i = 0; i < count && active(); ++i) {
        // Only the whole byte 0x0A ends a line, as on the screen.
        if (bytes[i] == line_feed) {
            write_line(as_shown(board_line_));
            board_line_.clear();
        } else {
            board_line_ += QChar(shown_char(bytes[i]));
        }
    }
}

void SessionLog::typed(std::uint8_t byte)
{
    if (!active())
        return;
    const std::uint8_t code = byte & 0x7F;
    if (code != carriage_return && code != line_feed) {
        typed_line_ += QChar(shown_char(byte));
        return;
    }
    if (!typed_line_.isEmpty())
        write_line(QStringLiteral("> ") + typed_line_);
    typed_line_.clear();
}

void SessionLog::captured(int bytes, const QString &source)
{
    note(QStringLiteral("[%1 %2: %3]").arg(bytes).arg(byte_word(bytes), source));
}

void SessionLog::dropped(int bytes)
{
    // The count last, where the verb need not agree with it.
    note(QStringLiteral("[после конца передачи отброшено: %1 %2]").arg(bytes).arg(byte_word(bytes)));
}

// Blank lines, which set the report's parts apart, would be only noise among the board's.
void SessionLog::remark(const QString &text)
{
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        note(u'[' + line + u']');
}

void SessionLog::note(const QString &text)
{
    if (!active())
        return;
    flush_open_lines();
    write_line(text);
}

// What was typed goes before the board's line: the board's line holds its echo.
void SessionLog::flush_open_lines()
{
    if (!typed_line_.isEmpty())
        write_line(QStringLiteral("> ") + typed_line_);
    typed_line_.clear();
    const QString board = as_shown(board_line_);
    if (!board.isEmpty())
        write_line(board);
    board_line_.clear();
}

bool SessionLog::write_line(const QString &text)
{
    if (!active())
        return false;
    QString line = text;
    if (time_stamps_)
        line = clock_().toString(QStringLiteral("hh:mm:ss.zzz")) + (text.isEmpty() ? QString() : u' ' + text);
    const QByteArray bytes = (line + u'\n').toUtf8();
    const image::FileStatus status = image::append_open_file(file_, image::byte_span(bytes));
    if (status.ok())
        return true;
    fail(status.reason);
    return false;
}

void SessionLog::fail(const QString &reason)
{
    failure_ = {QDir::toNativeSeparators(QFileInfo(file_.fileName()).absoluteFilePath()), reason};
    file_.close();
    if (on_failure_)
        on_failure_();
}

} // namespace terminal
