// velestra-image: what the engineer does with a saved full image file (see usage_text).
//
// Exit codes: 0 done, 1 a damaged image or a file that cannot be read or written, 2 wrong usage.
#include "hex_export.h"
#include "options.h"

#include "device/mem_config.h"
#include "image/file_load.h"
#include "image/file_save.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

enum Exit { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

// Where the tool speaks: what it was asked for on `out`, faults on `err`. Writing the ROM to
// standard output sends the report of the image to `err` too, so the data stays clean.
struct Streams {
    QTextStream out{stdout};
    QTextStream err{stderr};
};

std::span<const std::uint8_t> bytes_of(const QByteArray &a)
{
    return {reinterpret_cast<const std::uint8_t *>(a.constData()), static_cast<std::size_t>(a.size())};
}

// The image, read and checked; nothing when it cannot be read or is damaged (already reported).
std::optional<image::ImageContents> load(const QString &path, QTextStream &report, QTextStream &err)
{
    image::LoadedImage loaded = image::load_image(path);
    if (!loaded.ok()) {
        err << path << ": " << loaded.reason << Qt::endl;
        return std::nullopt;
    }
    report << path << ": full image file, " << image::image_record_count << " records, " << loaded.size
           << " bytes; every record checks out and both halves are identical" << Qt::endl;
    return std::move(loaded.contents);
}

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

// The folder and any missing parents; false with the system's reason said when it cannot be made.
bool make_folder(const QString &path, QTextStream &err)
{
    std::error_code error;
    std::filesystem::create_directories(QFileInfo(path).filesystemAbsoluteFilePath(), error);
    if (error && !QFileInfo(path).isDir()) {
        err << path << ": cannot create the folder: " << QString::fromStdString(error.message()) << Qt::endl;
        return false;
    }
    return true;
}

void print_info(const image::ImageContents &image, QTextStream &out)
{
    const int index = image.header[0];
    out << "configuration: " << index + 1 << " (index " << index << ")\n";

    out << "header words (octal; all others are 0):\n";
    for (int k = 0; k < device::header_words; ++k) {
        if (image.header[k] != 0 || k == 0)
            out << "  word " << k << ": " << device::oct_str(image.header[k]) << '\n';
    }

    out << "setpoint block (octal):\n";
    for (int row = 0; row < device::setpoint_words; row += 8) {
        out << "  " << device::oct_str(static_cast<std::uint16_t>(0173000 + 2 * row)) << ':';
        for (int k = row; k < row + 8; ++k)
            out << ' ' << device::oct_str(image.setpoint_word(k));
        out << '\n';
    }

    out << "chips (checksum in octal):\n";
    for (int c = 0; c < device::chip_count; ++c) {
        const auto chip = image.chip(c);
        const bool erased = std::all_of(chip.begin(), chip.end(), [](std::uint8_t b) { return b == 0xFF; });
        out << "  " << QString::number(c).rightJustified(2) << "  "
            << device::oct_str(device::bank_checksum(chip)).rightJustified(6) << (erased ? "  all 0xFF" : "")
            << '\n';
    }
    out.flush();
}

int info(const ImageCommand &command, Streams &io)
{
    const auto image = load(command.file, io.out, io.err);
    if (!image)
        return exit_failed;
    print_info(*image, io.out);
    return exit_ok;
}

int extract(const ImageCommand &command, Streams &io)
{
    const auto image = load(command.file, io.out, io.err);
    if (!image || !make_folder(command.folder, io.err))
        return exit_failed;
    const QDir dir(command.folder);
    for (int c = 0; c < device::chip_count; ++c) {
        const QString name = QStringLiteral("chip%1.bin").arg(c, 2, 10, QLatin1Char('0'));
        if (!save(dir.filePath(name), image->chip(c), io.err))
            return exit_failed;
    }
    if (!save(dir.filePath(QStringLiteral("setpoints.bin")), image->setpoints, io.err))
        return exit_failed;
    io.out << "wrote chip00.bin to chip15.bin and setpoints.bin in " << dir.absolutePath() << Qt::endl;
    return exit_ok;
}

int export_rom(const ImageCommand &command, Streams &io)
{
    const bool to_stdout = command.out == QLatin1String("-");
    QTextStream &report = to_stdout ? io.err : io.out;
    const auto image = load(command.file, report, io.err);
    if (!image)
        return exit_failed;
    const QByteArray text = command.srec ? to_srec(image->rom) : to_ihex(image->rom);
    if (to_stdout ? !write_to_stdout(text, io.err) : !save(command.out, bytes_of(text), io.err))
        return exit_failed;
    report << "wrote " << image->rom.size() << " ROM bytes to "
           << (to_stdout ? QStringLiteral("standard output") : command.out) << Qt::endl;
    return exit_ok;
}

} // namespace

int main(int argc, char *argv[])
{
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
    }
    return exit_usage;
}
