// What the operator is told before a setpoint block from a saved full image is
// written to the board: a block of zeros, or one that the image's read report
// (image/read_report.h) says was never read off the board, is what an honest
// mistake leaves in an image, and written it would wipe the machine's
// parameters. Such an image is asked about first, with a button that says what
// it writes; the confirmation dialog then says what the report says of the
// block, or that there is no report to say it and nothing is known.
#pragma once

#include "device/board_facts.h"
#include "image/read_report.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace image {

// The read report found beside an image file.
struct ImageReport {
    enum class Found {
        none, // no file
        unreadable, // a file that cannot be read, or is no read report
        other_file, // a report of another file: its CRC is not this file's
        found,
    };
    Found found = Found::none;
    ReadReport report;
};

// The report beside the image file `image_path`, whose bytes are `image_bytes`.
ImageReport report_beside(const QString &image_path, const QByteArray &image_bytes);

struct RestoreCaution {
    QString warning; // the question before the confirmation dialog; empty: none is asked
    QString write_button; // its button that writes: "Записать нули", "Записать всё равно"
    QString note; // for the confirmation dialog: what is known of where the words came from
};

RestoreCaution restore_caution(
    const std::array<std::uint16_t, device::setpoint_words> &words, const ImageReport &report);

} // namespace image
