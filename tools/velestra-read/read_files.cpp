#include "read_files.h"

#include "device/mem_map.h"
#include "image/file_names.h"
#include "image/image_file.h"
#include "image/image_record.h"

#include <QDir>
#include <QFileInfo>

QStringList ReadFiles::paths() const
{
    QStringList all;
    if (!image.isEmpty())
        all << image << report;
    for (const BankFile &bank : banks)
        all << bank.path;
    return all;
}

ReadFiles read_files(const ReadCommand &command, const std::vector<std::int32_t> &cells, QDate day)
{
    ReadFiles files;
    if (!command.image.isEmpty()) {
        files.image = command.image;
        files.report = image::read_report_path(command.image);
    }
    if (!command.bank_dir.isEmpty()) {
        const QDir dir(command.bank_dir);
        for (const std::int32_t tag : cells)
            files.banks.push_back(
                {tag, dir.filePath(image::proposed_bank_name(command.config_index, tag, day))});
    }
    return files;
}

image::FileStatus write_read_files(
    const ReadFiles &files, device::DeviceStore &store, image::ReportContext context)
{
    std::vector<image::FileContents> contents;
    image::Bytes image_bytes;
    QByteArray report_bytes;
    if (!files.image.isEmpty()) {
        image_bytes = image::full_image(store);
        context.image_name = QFileInfo(files.image).fileName();
        context.image_crc = image::crc16_umts(image_bytes);
        report_bytes = image::format_read_report(image::read_report_of(store, context)).toUtf8();
        contents.push_back({files.image, image_bytes});
        contents.push_back({files.report, image::byte_span(report_bytes)});
    }
    for (const BankFile &bank : files.banks) {
        const int chip = device::tag_chip(bank.tag);
        if (store.rom_loaded[static_cast<std::size_t>(chip)] != 0)
            contents.push_back({bank.path, store.chip(chip)});
    }
    return image::write_files(contents);
}
