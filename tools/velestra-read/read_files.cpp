#include "read_files.h"

#include "device/mem_map.h"
#include "image/file_names.h"
#include "image/image_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

image::ReadState chip_state(const device::DeviceStore &store, std::int32_t tag, const CutShort &cut)
{
    const auto chip = static_cast<std::size_t>(device::tag_chip(tag));
    if (store.rom_loaded[chip] == 0)
        return tag == cut.tag ? image::ReadState::cut_short : image::ReadState::not_read;
    switch (store.rom_check[chip]) {
    case device::Check::verified:
        return image::ReadState::verified;
    case device::Check::failed:
        return image::ReadState::failed;
    case device::Check::unchecked:
        break;
    }
    return image::ReadState::read;
}

image::ReadState half_state(
    const device::DeviceStore &store, const ConsoleView &view, device::SetpointHalf half, const CutShort &cut)
{
    if (!view.half_done(half))
        return cut.half == half ? image::ReadState::cut_short : image::ReadState::not_read;
    switch (store.setpoint_check[static_cast<std::size_t>(half)]) {
    case device::Check::verified:
        return image::ReadState::verified;
    case device::Check::failed:
        return image::ReadState::failed;
    case device::Check::unchecked:
        break;
    }
    return image::ReadState::read;
}

} // namespace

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

image::ReadReport read_report(const ReadCommand &command, const device::DeviceStore &store,
    const ConsoleView &view, const CutShort &cut, const QDateTime &when)
{
    image::ReadReport report;
    report.image_name = QFileInfo(command.image).fileName();
    report.when = when;
    report.port = command.port;
    report.configuration = command.config_index + 1;
    report.mode = command.plain ? image::ReadMode::plain : image::ReadMode::verified;
    const device::MemMapTags tags = device::mem_map_tags(command.config_index);
    for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
         slot = device::first_tagged_slot(tags, slot + 1)) {
        const std::int32_t tag = tags[static_cast<std::size_t>(slot)];
        const int chip = device::tag_chip(tag);
        image::ChipReadRecord record;
        record.chip = chip;
        record.bank = device::tag_bank(tag);
        record.page = device::tag_page(tag);
        record.state = chip_state(store, tag, cut);
        if (record.state == image::ReadState::verified || record.state == image::ReadState::failed)
            record.board_crc = store.rom_board_sum[static_cast<std::size_t>(chip)];
        record.attempts = view.chip(chip).reads;
        record.seconds = view.chip(chip).seconds;
        report.chips.push_back(record);
    }
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high})
        report.setpoints[static_cast<std::size_t>(half)] = half_state(store, view, half, cut);
    return report;
}

image::FileStatus write_read_files(
    const ReadFiles &files, device::DeviceStore &store, const image::ReadReport &report)
{
    std::vector<image::FileContents> contents;
    image::Bytes image_bytes;
    QByteArray report_bytes;
    if (!files.image.isEmpty()) {
        image_bytes = image::full_image(store);
        report_bytes = image::format_read_report(report).toUtf8();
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
