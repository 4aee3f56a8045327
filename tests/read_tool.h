// velestra-read as a user runs it, against the simulated board: in this process behind a
// pseudo-terminal or a TCP port (sim::SimHost), or as the ms1201-sim program; and what it
// leaves behind, read back with the image reader and the report's parser.
#pragma once

#include "image/image_reader.h"
#include "image/read_report.h"
#include "program_run.h"
#include "sim/rom_source.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <optional>
#include <span>

namespace read_tool {

inline const QString reader_program = QStringLiteral(VELESTRA_BUILD_DIR "/velestra-read");
inline const QString simulator_program = QStringLiteral(VELESTRA_BUILD_DIR "/ms1201-sim");

// Configuration "13": 16 chips over banks 2 to 6.
inline constexpr int config_13 = 12;
// One chip at 9600 baud, verified: about 9.5 s; a read-all of configuration "13": about 140 s.
inline constexpr int bank_ms = 30000;
inline constexpr int read_all_ms = 200000;

inline ProgramRun run_reader(const QStringList &args, int timeout_ms = bank_ms)
{
    return run_program(reader_program, args, {}, timeout_ms);
}

// Starts ms1201-sim with `args` and returns the port it printed, or an empty text.
inline QString start_simulator(QProcess &sim, const QStringList &args)
{
    sim.start(simulator_program, args);
    if (!sim.waitForStarted() || !sim.waitForReadyRead(3000))
        return {};
    return QString::fromUtf8(sim.readLine()).trimmed();
}

// What a running reader says on standard error, as it says it.
struct Listener {
    explicit Listener(QProcess &running)
        : process(running)
    {
        process.setReadChannel(QProcess::StandardError);
    }

    // Waits until `text` is said after what the last wait found; false when it is not in time.
    bool wait_for(const QString &text, int timeout_ms = bank_ms)
    {
        const QDeadlineTimer deadline(timeout_ms);
        for (;;) {
            said += QString::fromUtf8(process.readAllStandardError());
            const qsizetype at = said.indexOf(text, seen);
            if (at >= 0) {
                seen = at + text.size();
                return true;
            }
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
        }
    }
    // Waits for the end, then all that was said.
    QString rest(int timeout_ms = bank_ms)
    {
        process.waitForFinished(timeout_ms);
        said += QString::fromUtf8(process.readAllStandardError());
        return said;
    }

    QProcess &process;
    QString said;
    qsizetype seen = 0;
};

inline std::optional<image::ImageContents> read_image(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const image::DecodedImage decoded = image::decode_image(
        {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
    if (decoded.error)
        return std::nullopt;
    return decoded.contents;
}

inline std::optional<image::ReadReport> read_report(const QString &image_path)
{
    QFile file(image::read_report_path(image_path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return image::parse_read_report(QString::fromUtf8(file.readAll()));
}

inline QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::span<const std::uint8_t> rom_chip(const sim::BoardContents &contents, int chip)
{
    return std::span(contents.rom)
        .subspan(static_cast<std::size_t>(chip) * device::chip_size, device::chip_size);
}

inline bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

inline QByteArray bytes_of(std::span<const std::uint8_t> data)
{
    return {reinterpret_cast<const char *>(data.data()), static_cast<qsizetype>(data.size())};
}

// The report's line of chip `chip`.
inline const image::ChipReadRecord *report_chip(const image::ReadReport &report, int chip)
{
    const auto found = std::find_if(report.chips.begin(), report.chips.end(),
        [&](const image::ChipReadRecord &r) { return r.chip == chip; });
    return found == report.chips.end() ? nullptr : &*found;
}

} // namespace read_tool
