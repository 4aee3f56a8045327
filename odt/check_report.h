// What a check of the board against a saved image found, in words: the same text in the window's
// dialog, in the session log, in the report beside the image ("<image>.check.txt") and from
// velestra-read --check.
//
//   Velestra: сверка с образом
//   Образ: konfig13.bin
//   Дата: 2027-01-04 12:00:00
//   Порт: /dev/ttyUSB0
//   Конфигурация: 13
//   Итог: плата отличается от образа
//
//   Микросхема 0, банк 2, страница 0: совпадает с образом
//   Микросхема 3, банк 3, страница 1: отличается от образа: 3 байта в 3 участках; похоже на
//       стёртые биты (3 бита, все 1 → 0)
//       участки: 060010, 061000, 077776
//       060010: в образе 012706, на плате 012704
//   Блок уставок 173000-173036: совпадает с образом
//
//   Совпадают: 16, отличаются: 1, не сверено: 0; сбоев на линии: 0
//
// A differing chip that was read in full has its differing ranges (board addresses, in octal,
// of the first and the last differing word of each run; the bank and page on its line), the count
// of differing bytes, and the first words that differ, the image's and the board's. The setpoint
// block names every differing word. A CRC that came damaged and was made good by another run, or
// by a read, is named as a fault of the line.
#pragma once

#include "device/device_store.h"
#include "image/chip_difference.h"
#include "odt/board_check.h"

#include <QDateTime>
#include <QString>

namespace odt {

// Of a differing chip, at most this many ranges are listed; the rest are counted.
inline constexpr int listed_ranges = 16;

struct CheckHeader {
    QString image_name;
    QDateTime when;
    QString port;
};

// Whether the board matches the image: every part checked and equal.
bool board_matches(const BoardCheck &check);

// The report of `check`, which went to its end; `store` holds the parts it read in full.
QString format_check_report(
    const CheckHeader &header, const BoardCheck &check, const device::DeviceStore &store);

// "konfig13.bin" -> "konfig13.bin.check.txt".
QString check_report_path(const QString &image_path);

// The bytes of chip `chip` that differ between the image and the store, for the chip viewer: only
// of a chip that the check read in full, found different, and the store still holds as read then.
std::optional<image::ChipDifference> chip_difference(
    const BoardCheck &check, const device::DeviceStore &store, int chip);

} // namespace odt
