#include "progress_line.h"

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool stderr_is_terminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// Whether `now` reads another part of the transfer than `last`: another kind, chip or bank.
bool another_part(const odt::TransferProgress &now, const odt::TransferProgress &last)
{
    return now.kind != last.kind || now.chip != last.chip || now.tag != last.tag;
}

} // namespace

ProgressLine::ProgressLine(QTextStream &out, Mode mode)
    : out_(out)
    , mode_(mode)
{
}

ProgressLine::Mode ProgressLine::mode_for_stderr(bool quiet)
{
    if (quiet)
        return Mode::quiet;
    return stderr_is_terminal() ? Mode::terminal : Mode::lines;
}

void ProgressLine::show(const odt::TransferProgress &progress, Clock::time_point now)
{
    const QString text = odt::progress_text(progress);
    switch (mode_) {
    case Mode::quiet:
        return;
    case Mode::terminal:
        if (text == shown_)
            return;
        if (text.isEmpty()) {
            clear();
            return;
        }
        // Back to the line's start; blanks over what the old text had more, which every
        // terminal understands, where a code that clears the line's end needs one that knows it.
        out_ << u'\r' << text << QString(std::max<qsizetype>(shown_.size() - text.size(), 0), u' ');
        out_.flush();
        shown_ = text;
        return;
    case Mode::lines:
        if (text.isEmpty() || (!another_part(progress, last_) && now - last_line_ < line_interval))
            return;
        write_line(text);
        last_ = progress;
        last_line_ = now;
        return;
    }
}

void ProgressLine::say(const QString &text)
{
    if (mode_ != Mode::quiet)
        write_line(text);
}

void ProgressLine::warn(const QString &text)
{
    write_line(text);
}

void ProgressLine::clear()
{
    if (shown_.isEmpty())
        return;
    out_ << u'\r' << QString(shown_.size(), u' ') << u'\r';
    out_.flush();
    shown_.clear();
}

// On a terminal the progress goes down a line, to stand under the text.
void ProgressLine::write_line(const QString &text)
{
    const QString progress = shown_;
    clear();
    out_ << text << u'\n' << progress;
    out_.flush();
    shown_ = progress;
}
