// The command line of velestra-image.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct ImageCommand {
    enum Kind { info, extract, export_rom, help, version };
    Kind kind = help;
    QString file; // the full image file read
    QString folder; // extract: where the chips go
    QString out; // export: the file written, "-" for standard output
    bool srec = true; // export: S-records, else Intel HEX
};

extern const char *const usage_text;

// `arguments` without the program's name. Nothing and `error` set on wrong usage: an unknown
// command or option, a missing or extra argument.
std::optional<ImageCommand> parse_command(const QStringList &arguments, QString &error);
