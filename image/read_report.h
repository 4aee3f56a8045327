// The read report beside a saved full image ("<image>.txt"): the image file's
// format has no room to say what was read and how, so this plain text does, for
// the operator and for the tool itself (a restore asks it whether the image's
// setpoint block was ever read). One line per chip, in a fixed layout:
//
//   Velestra: отчёт о чтении
//   Образ: konfig13_2026-12-16.bin
//   CRC образа: 123456
//   Дата: 2026-12-16 19:30:12
//   Порт: /dev/ttyUSB0
//   Конфигурация: 13
//   Режим: с проверкой
//
//   Микросхема  Банк  Стр.  CRC платы  Попыток  Секунд  Состояние
//            0     1     0     123456        1     9.4  проверена
//            1     2     0     000077        3    28.3  не прошла проверку: контрольная сумма не сошлась
//            3     5     2          -        0       -  не считана
//
//   Блок уставок 173000-173016: проверен
//   Блок уставок 173020-173036: не считан
//   Итого: ...
//
// The columns are separated by blanks and a chip's state is the rest of its line, with the
// reason after ": " where the board did not prove it. "CRC образа" is the CRC-16/UMTS of the
// image file's bytes, in octal as the board's words are: it ties the report to the file it was
// written beside. "Дата" is when the last part of the image was read (or, nothing read, when the
// report was made); "Режим" says whether the reads were verified, plain, or some of each.
#pragma once

#include "device/device_store.h"
#include "image/file_save.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace image {

using device::ReadState;

enum class ReadMode { verified, plain, mixed };

struct ChipReadRecord {
    int chip = 0;
    int bank = 0;
    int page = 0;
    ReadState state = ReadState::not_read;
    std::optional<std::uint16_t> board_crc;
    int attempts = 0;
    std::optional<double> seconds;
    QString fault; // why the board did not prove it
};

struct ReadReport {
    QString image_name;
    std::optional<std::uint16_t> image_crc;
    QDateTime when;
    QString port;
    int configuration = 1; // as the selector numbers it, 1-22
    ReadMode mode = ReadMode::verified;
    std::vector<ChipReadRecord> chips; // the configuration's ROM chips, in map order
    std::array<ReadState, 2> setpoints{}; // device::SetpointHalf as index
    std::array<QString, 2> setpoint_faults{};
};

QString format_read_report(const ReadReport &report);

// The report as a file holds it; nothing when the text is no read report.
std::optional<ReadReport> parse_read_report(const QString &text);

// "konfig13.bin" -> "konfig13.bin.txt".
QString read_report_path(const QString &image_path);

// The words of the report: "проверена", "не считан", ...
QString chip_state_text(ReadState state);
QString setpoint_state_text(ReadState state);

// What the store does not know of itself. The store's times are on the engine's monotonic
// clock: `clock_now` is that clock at `wall_now`.
struct ReportContext {
    QString image_name;
    std::optional<std::uint16_t> image_crc;
    QDateTime wall_now;
    device::ReadTime clock_now{};
    // The mode told when nothing was read: the setting of the next read.
    bool verified_setting = true;
};

// The report of what the store holds: its configuration's ROM chips and both setpoint halves.
ReadReport read_report_of(const device::DeviceStore &store, const ReportContext &context);

// Writes the report of `store` beside the full image file `image_path` just saved from it,
// whole or not at all; its CRC is that of the file as it is on disk.
FileStatus save_read_report(
    const QString &image_path, const device::DeviceStore &store, ReportContext context);

} // namespace image
