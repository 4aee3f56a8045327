#include "image/restore_caution.h"

#include "device/octal_word.h"
#include "image/file_load.h"
#include "image/file_save.h"
#include "image/image_record.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace image {

namespace {

const QString unknown = QStringLiteral(": неизвестно, был ли блок уставок считан с платы.");

// "173020-173036 — не считан".
QString half_text(std::size_t half, ReadState state)
{
    return device::setpoint_half_range(half == 0 ? device::SetpointHalf::low : device::SetpointHalf::high)
        + QStringLiteral(" — ") + setpoint_state_text(state);
}

// The halves whose words are not the board's as proven or at least as read.
bool unread(ReadState state)
{
    return state == ReadState::not_read || state == ReadState::cut_short || state == ReadState::failed;
}

} // namespace

ImageReport report_beside(const QString &image_path, const QByteArray &image_bytes)
{
    const QString path = read_report_path(image_path);
    if (!QFileInfo::exists(path))
        return {};
    // A report is a few lines; anything much longer is no report of ours.
    const LoadedFile file = load_file(path, 64 * 1024);
    const std::optional<ReadReport> report
        = file.ok() ? parse_read_report(QString::fromUtf8(file.bytes)) : std::nullopt;
    if (!report)
        return {ImageReport::Found::unreadable, {}};
    if (report->image_crc && *report->image_crc != crc16_umts(byte_span(image_bytes)))
        return {ImageReport::Found::other_file, *report};
    return {ImageReport::Found::found, *report};
}

RestoreCaution restore_caution(
    const std::array<std::uint16_t, device::setpoint_words> &words, const ImageReport &report)
{
    RestoreCaution caution;
    QStringList not_read;
    switch (report.found) {
    case ImageReport::Found::none:
        caution.note = QStringLiteral("Отчёта о чтении рядом с образом нет") + unknown;
        break;
    case ImageReport::Found::unreadable:
        caution.note = QStringLiteral("Отчёт о чтении рядом с образом не читается") + unknown;
        break;
    case ImageReport::Found::other_file:
        caution.note = QStringLiteral("Отчёт о чтении рядом с образом написан о другом файле") + unknown;
        break;
    case ImageReport::Found::found: {
        QStringList halves;
        for (std::size_t half = 0; half < 2; ++half) {
            const ReadState state = report.report.setpoints[half];
            halves.append(half_text(half, state));
            if (unread(state))
                not_read.append(half_text(half, state));
        }
        caution.note
            = QStringLiteral("По отчёту о чтении блок уставок ") + halves.join(QStringLiteral(", ")) + u'.';
        break;
    }
    }
    const bool zeros = std::all_of(words.begin(), words.end(), [](std::uint16_t word) { return word == 0; });
    QStringList lines;
    if (zeros)
        lines.append(QStringLiteral("Все слова блока уставок в образе — нули."));
    if (!not_read.isEmpty())
        lines.append(QStringLiteral("По отчёту о чтении в образе не слова платы: блок уставок ")
            + not_read.join(QStringLiteral(", ")) + u'.');
    if (lines.isEmpty())
        return caution;
    if (zeros && report.found != ImageReport::Found::found)
        lines.append(caution.note);
    lines.append(zeros ? QStringLiteral("Записав их, вы замените уставки станка нулями.")
                       : QStringLiteral("Записав их, вы замените ими уставки станка."));
    caution.warning = lines.join(u'\n');
    caution.write_button = zeros ? QStringLiteral("Записать нули") : QStringLiteral("Записать всё равно");
    return caution;
}

} // namespace image
