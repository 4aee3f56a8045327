// The files a read leaves: the full image, its read report beside it ("<image>.txt"), and a raw
// bank file for each chip read, named as the window's save proposes. They are written
// together, all or none (image/file_save.h).
#pragma once

#include "device/device_store.h"
#include "image/file_save.h"
#include "image/read_report.h"
#include "options.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct BankFile {
    std::int32_t tag;
    QString path;
};

struct ReadFiles {
    QString image; // empty: no full image, and no report
    QString report;
    std::vector<BankFile> banks; // one for each cell read, in slot order

    // Every file, in the order they are written.
    QStringList paths() const;
};

// The files `command` asks for when it reads `cells`, the bank files named for `day`.
ReadFiles read_files(const ReadCommand &command, const std::vector<std::int32_t> &cells, QDate day);

// Writes the full image and its report (when asked for: what the store knows of each read,
// image::read_report_of, with `context` and the image's CRC) and the bank files of the chips of
// `files` that the store holds as read. The store's image header is set on the way.
image::FileStatus write_read_files(
    const ReadFiles &files, device::DeviceStore &store, image::ReportContext context);
