#include "options.h"

#include <QCommandLineParser>

const char *const usage_text = R"(Usage: velestra-image info FILE
       velestra-image extract FILE DIR
       velestra-image export FILE --srec OUT | --ihex OUT
Checks a full image file saved by Velestra record by record, and gives its
contents to the engineer.

  info FILE             check every record; print the configuration, the
                        header words, the setpoints and each chip's checksum
  extract FILE DIR      write the 16 chips as DIR/chip00.bin .. chip15.bin
                        (8192 bytes each) and the setpoints as DIR/setpoints.bin
  export FILE --srec OUT
                        the 131072 ROM bytes as Motorola S-records
  export FILE --ihex OUT
                        ... or as Intel HEX; OUT "-" is standard output
  -h, --help            this text
  --version             the version

Exit status: 0 done; 1 a damaged image, or a file that cannot be read or
written; 2 wrong usage.
)";

namespace {

struct Shape {
    const char *name;
    ImageCommand::Kind kind;
    qsizetype arguments; // the command's own, after its name
    const char *takes;
};

constexpr Shape shapes[] = {
    {"info", ImageCommand::info, 1, "FILE"},
    {"extract", ImageCommand::extract, 2, "FILE DIR"},
    {"export", ImageCommand::export_rom, 1, "FILE and one of --srec OUT, --ihex OUT"},
};

// The OUT of --srec and of --ihex, where given.
struct Formats {
    std::optional<QString> srec;
    std::optional<QString> ihex;
};

// The command that `words` (the command's name and its arguments) and `formats` make.
std::optional<ImageCommand> command_of(const QStringList &words, const Formats &formats, QString &error)
{
    if (words.isEmpty()) {
        error = QStringLiteral("no command: info, extract or export");
        return std::nullopt;
    }
    const auto shape = std::find_if(std::begin(shapes), std::end(shapes),
        [&](const Shape &s) { return words[0] == QLatin1String(s.name); });
    if (shape == std::end(shapes)) {
        error = QStringLiteral("unknown command '%1'").arg(words[0]);
        return std::nullopt;
    }
    const int formats_given = int(formats.srec.has_value()) + int(formats.ihex.has_value());
    const int formats_needed = shape->kind == ImageCommand::export_rom ? 1 : 0;
    if (words.size() != shape->arguments + 1 || formats_given != formats_needed) {
        error = QStringLiteral("%1 takes %2").arg(QLatin1String(shape->name), QLatin1String(shape->takes));
        return std::nullopt;
    }
    const bool srec = formats.srec.has_value();
    return ImageCommand{
        shape->kind, words[1], words.value(2), formats.srec.value_or(formats.ihex.value_or(QString())), srec};
}

} // namespace

std::optional<ImageCommand> parse_command(const QStringList &arguments, QString &error)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption srec(QStringLiteral("srec"), {}, QStringLiteral("OUT"));
    const QCommandLineOption ihex(QStringLiteral("ihex"), {}, QStringLiteral("OUT"));
    parser.addOptions({help, version, srec, ihex});
    if (!parser.parse(QStringList(QStringLiteral("velestra-image")) + arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        ImageCommand command;
        command.kind = parser.isSet(help) ? ImageCommand::help : ImageCommand::version;
        return command;
    }
    const auto out = [&](const QCommandLineOption &format) {
        return parser.isSet(format) ? std::optional(parser.value(format)) : std::nullopt;
    };
    const Formats formats{out(srec), out(ihex)};
    return command_of(parser.positionalArguments(), formats, error);
}
