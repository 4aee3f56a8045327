// velestra-image: what the engineer does with a saved full image file (see usage_text).
//
// Exit codes: 0 done, 1 a damaged image or a file that cannot be read or written, 2 wrong usage;
// diff says with 0 and 1 whether the files are equal, and with 3 that one cannot be read.
#include "diff_report.h"
#include "hex_export.h"
#include "options.h"
#include "source_file.h"

#include "device/chip_place.h"
#include "image/disassembler.h"
#include "image/file_save.h"
#include "image/image_diff.h"
#include "tools/utf8_console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace {

enum Exit { exit_ok = 0, exit_failed = 1, exit_usage = 2, exit_unreadable = 3 };
constexpr Exit exit_different = exit_failed;

// Where the tool speaks: what it was asked for on `out`, faults on `err`. Writing the ROM to
// standard output sends the report of the image to `err` too, so the data stays clean.
struct Streams {
    QTextStream out{stdout};
    QTextStream err{stderr};
};

bool save(const QString &path, std::span<const std::uint8_t> bytes, QTextStream &err)
{
    const image::FileStatus status = image::write_file(path, bytes);
    if (!status.ok())
        err << status.file_name << ": " << status.reason << Qt::endl;
    return status.ok();
}

bool write_to_stdout(const QByteArray &bytes, QTextStream &err)
{
    QFile file;
    if (file.open(stdout, QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
        return true;
    err << "standard output: " << file.errorString() << Qt::endl;
    return false;
}

// Makes the folder and any missing parents; returns those it made, the deepest last, or nothing
// with the system's reason said when one cannot be made.
std::optional<QStringList> make_folder(const QString &path, QTextStream &err)
{
    QStringList missing;
    for (QFileInfo at(QFileInfo(path).absoluteFilePath()); !at.exists() && !at.isRoot();
         at = QFileInfo(at.absolutePath()))
        missing.prepend(at.absoluteFilePath());
    std::error_code error;
    std::filesystem::create_directories(QFileInfo(path).filesystemAbsoluteFilePath(), error);
    if (error && !QFileInfo(path).isDir()) {
        err << path << ": cannot create the folder: " << QString::fromStdString(error.message()) << Qt::endl;
        return std::nullopt;
    }
    return missing;
}

QString octal(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 6, 8, QLatin1Char('0'));
}

QString place_text(int configuration, int chip)
{
    const auto place = device::chip_place(configuration, chip);
    return place ? QStringLiteral("bank %1 page %2").arg(place->bank).arg(place->page)
                 : QStringLiteral("not used");
}

void print_info(const image::ImageContents &image, QTextStream &out)
{
    const int index = image.header[0];
    out << "configuration " << index + 1 << " (header word 0 holds " << index
        << ": the file counts from 0)\n";

    out << "header words (decimal, octal after; all others are 0):\n";
    for (int k = 0; k < device::header_words; ++k) {
        if (image.header[k] != 0 || k == 0)
            out << "  word " << k << ": " << image.header[k] << " (octal " << device::oct_str(image.header[k])
                << ")\n";
    }

    out << "setpoint block (octal):\n";
    for (int row = 0; row < device::setpoint_words; row += 8) {
        out << "  " << device::oct_str(device::setpoint_address(row)) << ':';
        for (int k = row; k < row + 8; ++k)
            out << ' ' << device::oct_str(image.setpoint_word(k));
        out << '\n';
    }

    out << "chips (where configuration " << index + 1 << " puts each; checksum in octal):\n";
    for (int c = 0; c < device::chip_count; ++c) {
        const auto chip = image.chip(c);
        const bool erased = std::all_of(chip.begin(), chip.end(), [](std::uint8_t b) { return b == 0xFF; });
        out << "  " << QString::number(c).rightJustified(2) << "  " << place_text(index, c).leftJustified(13)
            << "  " << device::oct_str(device::bank_checksum(chip)).rightJustified(6)
            << (erased ? "  all 0xFF" : "") << '\n';
    }
    out.flush();
}

int info(const ImageCommand &command, Streams &io)
{
    const auto image = read_image(command.file, io.out, io.err);
    if (!image)
        return exit_failed;
    print_info(*image, io.out);
    return exit_ok;
}

// All 17 files or none: a run that fails leaves no file changed and none of its own behind.
int extract(const ImageCommand &command, Streams &io)
{
    const auto image = read_image(command.file, io.out, io.err);
    if (!image)
        return exit_failed;
    const auto made = make_folder(command.folder, io.err);
    if (!made)
        return exit_failed;
    const QDir dir(command.folder);
    std::vector<image::FileContents> files;
    for (int c = 0; c < device::chip_count; ++c)
        files.push_back(
            {dir.filePath(QStringLiteral("chip%1.bin").arg(c, 2, 10, QLatin1Char('0'))), image->chip(c)});
    files.push_back({dir.filePath(QStringLiteral("setpoints.bin")), image->setpoints});
    const image::FileStatus status = image::write_files(files);
    if (!status.ok()) {
        io.err << status.file_name << ": " << status.reason << "\nnothing written in " << dir.absolutePath()
               << Qt::endl;
        for (auto folder = made->crbegin(); folder != made->crend(); ++folder)
            QDir().rmdir(*folder);
        return exit_failed;
    }
    io.out << "wrote chip00.bin to chip15.bin and setpoints.bin in " << dir.absolutePath() << Qt::endl;
    return exit_ok;
}

int export_rom(const ImageCommand &command, Streams &io)
{
    const bool to_stdout = command.out == QLatin1String("-");
    QTextStream &report = to_stdout ? io.err : io.out;
    const auto image = read_image(command.file, report, io.err);
    if (!image)
        return exit_failed;
    const QByteArray text = command.srec ? to_srec(image->rom) : to_ihex(image->rom);
    if (to_stdout ? !write_to_stdout(text, io.err) : !save(command.out, image::byte_span(text), io.err))
        return exit_failed;
    report << "wrote " << image->rom.size() << " ROM bytes to "
           << (to_stdout ? QStringLiteral("standard output") : command.out) << Qt::endl;
    return exit_ok;
}

std::span<const std::uint8_t> chip_of(const SourceFile &source)
{
    return image::byte_span(source.bank);
}

int diff(const ImageCommand &command, Streams &io)
{
    const auto a = read_source(command.file, io.err);
    const auto b = a ? read_source(command.other, io.err) : std::nullopt;
    if (!a || !b)
        return exit_unreadable;
    if (a->is_bank_file() != b->is_bank_file() || (command.bank && !a->is_bank_file())) {
        io.err << "velestra-image: diff takes two full images, or two bank files and at most --bank B\n"
                  "Try 'velestra-image --help' for more information."
               << Qt::endl;
        return exit_usage;
    }
    QStringList lines;
    bool equal = false;
    if (a->is_bank_file()) {
        const auto base = command.bank ? device::bank_window(*command.bank) : std::uint16_t{0};
        const image::BlockDiff d = image::diff_block(chip_of(*a), chip_of(*b), base);
        lines = bank_diff_lines(d, command.bank);
        equal = d.equal();
    } else {
        const image::ImageDiff d = image::diff_images(*a->image, *b->image);
        lines = image_diff_lines(d);
        equal = d.equal();
    }
    io.out << lines.join(u'\n') << '\n'
           << command.file << " and " << command.other << (equal ? " are equal" : " differ") << Qt::endl;
    return equal ? exit_ok : exit_different;
}

// The chip's bytes and where they sit: from the image's configuration, or --bank for a bank file.
struct Window {
    std::span<const std::uint8_t> bytes;
    std::uint16_t base = 0;
    QString title;
};

std::optional<Window> window_of(const ImageCommand &command, const SourceFile &source, QString &error)
{
    if (source.is_bank_file()) {
        if (!command.bank) {
            error = QStringLiteral("%1 is a bank file: disasm takes --bank B for it").arg(command.file);
            return std::nullopt;
        }
        return Window{chip_of(source), device::bank_window(*command.bank),
            QStringLiteral("bank file in bank %1").arg(*command.bank)};
    }
    if (!command.chip) {
        error = QStringLiteral("%1 is a full image: disasm takes --chip N for it").arg(command.file);
        return std::nullopt;
    }
    const int configuration = source.image->header[0];
    const auto place = device::chip_place(configuration, *command.chip);
    if (!place) {
        error = QStringLiteral("configuration %1 has no chip %2").arg(configuration + 1).arg(*command.chip);
        return std::nullopt;
    }
    return Window{source.image->chip(*command.chip), device::bank_window(place->bank),
        QStringLiteral("chip %1, bank %2 page %3 of configuration %4")
            .arg(*command.chip)
            .arg(place->bank)
            .arg(place->page)
            .arg(configuration + 1)};
}

int disasm(const ImageCommand &command, Streams &io)
{
    const auto source = read_source(command.file, io.err);
    if (!source)
        return exit_failed;
    QString error;
    const auto window = window_of(command, *source, error);
    const auto last = static_cast<std::uint16_t>(window ? window->base + device::bank_window_size - 2 : 0);
    if (window && command.from && (*command.from < window->base || *command.from > last))
        error = QStringLiteral("--from %1 is outside %2-%3")
                    .arg(octal(*command.from), octal(window->base), octal(last));
    if (!error.isEmpty()) {
        io.err << "velestra-image: " << error << "\nTry 'velestra-image --help' for more information."
               << Qt::endl;
        return exit_usage;
    }
    io.out << "; " << command.file << ": " << window->title << ", " << octal(window->base) << '-'
           << octal(static_cast<std::uint16_t>(last + 1)) << '\n';
    for (const image::Instruction &instruction : image::disassemble_range(
             window->bytes, window->base, command.from.value_or(window->base), command.count.value_or(-1)))
        io.out << image::listing_line(instruction) << '\n';
    io.out.flush();
    return exit_ok;
}

} // namespace

int main(int argc, char *argv[])
{
    tools::use_utf8_console();
    QCoreApplication app(argc, argv);
    Streams io;
    QString error;
    const auto command = parse_command(app.arguments().mid(1), error);
    if (!command) {
        io.err << "velestra-image: " << error << "\nTry 'velestra-image --help' for more information."
               << Qt::endl;
        return exit_usage;
    }
    switch (command->kind) {
    case ImageCommand::help:
        io.out << usage_text;
        return exit_ok;
    case ImageCommand::version:
        io.out << "velestra-image " VELESTRA_VERSION "\n";
        return exit_ok;
    case ImageCommand::info:
        return info(*command, io);
    case ImageCommand::extract:
        return extract(*command, io);
    case ImageCommand::export_rom:
        return export_rom(*command, io);
    case ImageCommand::diff:
        return diff(*command, io);
    case ImageCommand::disasm:
        return disasm(*command, io);
    }
    return exit_usage;
}
