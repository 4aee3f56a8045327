// velestra-image: what the engineer does with a saved full image file.
//
//   velestra-image info FILE                  check every record, print the contents
//   velestra-image extract FILE DIR           the 16 chips as raw bank files, and the setpoints
//   velestra-image export FILE --srec OUT     the 131072 ROM bytes as Motorola S-records
//   velestra-image export FILE --ihex OUT     ... or as Intel HEX
//
// Exit codes: 0 done, 1 a damaged image or a file that cannot be read or written, 2 wrong usage.
#include "hex_export.h"

#include "image/file_save.h"
#include "image/image_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <optional>

namespace {

enum Exit { exit_ok = 0, exit_damaged = 1, exit_usage = 2 };

// Far above any image the program writes (about 280 KB), low enough never to exhaust memory.
constexpr qint64 max_input = 8 * 1024 * 1024;
constexpr int config_count = 22;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage()
{
    err() << "usage: velestra-image info FILE\n"
             "       velestra-image extract FILE DIR\n"
             "       velestra-image export FILE --srec OUT | --ihex OUT\n";
    return exit_usage;
}

std::span<const std::uint8_t> bytes_of(const QByteArray &a)
{
    return {reinterpret_cast<const std::uint8_t *>(a.constData()), static_cast<std::size_t>(a.size())};
}

// The image, read and checked; nothing when it cannot be read or is damaged (already reported).
std::optional<image::ImageContents> load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err() << path << ": " << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    const QByteArray bytes = file.read(max_input + 1);
    if (file.error() != QFileDevice::NoError) {
        err() << path << ": " << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    if (bytes.size() > max_input) {
        err() << path << ": larger than " << max_input << " bytes, not a full image file" << Qt::endl;
        return std::nullopt;
    }
    auto decoded = image::decode_image(bytes_of(bytes));
    if (decoded.error) {
        err() << path << ": " << image::describe(*decoded.error) << Qt::endl;
        return std::nullopt;
    }
    out() << path << ": full image file, " << image::image_record_count << " records, " << bytes.size()
          << " bytes; every record checks out and both halves are identical" << Qt::endl;
    return std::move(decoded.contents);
}

bool save(const QString &path, std::span<const std::uint8_t> bytes)
{
    const image::FileStatus status = image::write_file(path, bytes);
    if (!status.ok())
        err() << status.file_name << ": " << status.reason << Qt::endl;
    return status.ok();
}

void print_info(const image::ImageContents &image)
{
    const int index = image.header[0];
    out() << "configuration: ";
    if (index < config_count)
        out() << index + 1 << " (index " << index << ")\n";
    else
        out() << "index " << index << ", not one of the " << config_count << " configurations\n";

    out() << "header words (octal; all others are 0):\n";
    for (int k = 0; k < device::header_words; ++k) {
        if (image.header[k] != 0 || k == 0)
            out() << "  word " << k << ": " << device::oct_str(image.header[k]) << '\n';
    }

    out() << "setpoint block (octal):\n";
    for (int row = 0; row < device::setpoint_words; row += 8) {
        out() << "  " << device::oct_str(static_cast<std::uint16_t>(0173000 + 2 * row)) << ':';
        for (int k = row; k < row + 8; ++k)
            out() << ' ' << device::oct_str(image.setpoint_word(k));
        out() << '\n';
    }

    out() << "chips (checksum in octal):\n";
    for (int c = 0; c < device::chip_count; ++c) {
        const auto chip = image.chip(c);
        const bool erased = std::all_of(chip.begin(), chip.end(), [](std::uint8_t b) { return b == 0xFF; });
        out() << "  " << QString::number(c).rightJustified(2) << "  "
              << device::oct_str(device::bank_checksum(chip)).rightJustified(6)
              << (erased ? "  all 0xFF" : "") << '\n';
    }
    out().flush();
}

int info(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    const auto image = load(args[0]);
    if (!image)
        return exit_damaged;
    print_info(*image);
    return exit_ok;
}

int extract(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    const auto image = load(args[0]);
    if (!image)
        return exit_damaged;
    const QDir dir(args[1]);
    if (!dir.mkpath(QStringLiteral("."))) {
        err() << args[1] << ": cannot create the folder" << Qt::endl;
        return exit_damaged;
    }
    for (int c = 0; c < device::chip_count; ++c) {
        if (!save(dir.filePath(QStringLiteral("chip%1.bin").arg(c, 2, 10, QLatin1Char('0'))), image->chip(c)))
            return exit_damaged;
    }
    if (!save(dir.filePath(QStringLiteral("setpoints.bin")), image->setpoints))
        return exit_damaged;
    out() << "wrote chip00.bin to chip15.bin and setpoints.bin in " << dir.absolutePath() << Qt::endl;
    return exit_ok;
}

int export_rom(const QStringList &args)
{
    if (args.size() != 3 || (args[1] != QLatin1String("--srec") && args[1] != QLatin1String("--ihex")))
        return usage();
    const auto image = load(args[0]);
    if (!image)
        return exit_damaged;
    const QByteArray text = args[1] == QLatin1String("--srec") ? to_srec(image->rom) : to_ihex(image->rom);
    if (!save(args[2], bytes_of(text)))
        return exit_damaged;
    out() << "wrote " << image->rom.size() << " ROM bytes to " << args[2] << Qt::endl;
    return exit_ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("info"))
        return info(args);
    if (command == QLatin1String("extract"))
        return extract(args);
    if (command == QLatin1String("export"))
        return export_rom(args);
    return usage();
}
