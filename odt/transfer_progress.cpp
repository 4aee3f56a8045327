#include "odt/transfer_progress.h"

#include "device/mem_map.h"

#include <chrono>

namespace odt {

namespace {

const QString separator = QStringLiteral(" · ");

// "1:40", "0:05"; minutes go past 59 rather than hours appear: no run takes an hour.
QString minutes_seconds(TransferTime time)
{
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(time).count();
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString bank_page_text(std::int32_t tag)
{
    return QStringLiteral("Банк %1 Страница %2").arg(device::tag_bank(tag)).arg(device::tag_page(tag));
}

QString progress_text(const TransferProgress &progress)
{
    QString text;
    switch (progress.kind) {
    case TransferProgress::Kind::none:
    case TransferProgress::Kind::board_sum:
        return {};
    case TransferProgress::Kind::run:
        text = progress.setpoints
            ? QStringLiteral("Блок уставок")
            : QStringLiteral("Микросхема %1 из %2").arg(progress.chip).arg(progress.chips);
        break;
    case TransferProgress::Kind::bank:
        text = bank_page_text(progress.tag);
        break;
    case TransferProgress::Kind::check:
        text = progress.chip == 0
            ? QStringLiteral("Сверка: блок уставок")
            : QStringLiteral("Сверка: микросхема %1 из %2").arg(progress.chip).arg(progress.chips);
        break;
    case TransferProgress::Kind::setpoints:
        // A half takes a second or two: the time left would change faster than it can be read.
        return QStringLiteral("Блок уставок") + separator + QString::number(progress.percent)
            + QStringLiteral(" %");
    }
    text += separator + QString::number(progress.percent) + QStringLiteral(" %");
    if (progress.time_left)
        text += separator + QStringLiteral("осталось ") + minutes_seconds(*progress.time_left);
    return text;
}

} // namespace odt
