#include "diff_report.h"

#include "device/octal_word.h"

namespace {

constexpr int ranges_per_line = 8;

QString octal(std::uint16_t value)
{
    return device::octal_word_text(value);
}

QString faded_text(const image::BlockDiff &diff)
{
    const image::BitDrift drift = image::faded_bits(diff);
    if (drift == image::BitDrift::none)
        return {};
    return QStringLiteral("; looks like faded bits: %1 bit%2, all %3")
        .arg(diff.bits_cleared + diff.bits_set)
        .arg(diff.bits_cleared + diff.bits_set == 1 ? "" : "s")
        .arg(drift == image::BitDrift::ones_to_zeros ? QStringLiteral("1 -> 0") : QStringLiteral("0 -> 1"));
}

// "equal", or the count of bytes and ranges; then the ranges and the first changes, indented.
QStringList block_lines(const QString &head, const image::BlockDiff &diff, bool judge_faded)
{
    if (diff.equal())
        return {head + QStringLiteral("  equal")};
    const auto ranges = static_cast<int>(diff.ranges.size());
    QStringList lines{head
        + QStringLiteral("  %1 byte%2 differ%3 in %4 range%5")
              .arg(diff.differing_bytes)
              .arg(diff.differing_bytes == 1 ? "" : "s")
              .arg(diff.differing_bytes == 1 ? "s" : "")
              .arg(ranges)
              .arg(ranges == 1 ? "" : "s")
        + (judge_faded ? faded_text(diff) : QString())};
    for (int k = 0; k < ranges; k += ranges_per_line) {
        QStringList texts;
        for (int i = k; i < std::min(ranges, k + ranges_per_line); ++i)
            texts.append(image::word_range_text(diff.ranges[static_cast<std::size_t>(i)]));
        lines.append(
            (k == 0 ? QStringLiteral("    ranges: ") : QStringLiteral("            ")) + texts.join(", "));
    }
    for (const image::WordChange &change : diff.first_changes)
        lines.append(QStringLiteral("    %1: %2 -> %3")
                         .arg(octal(change.address), octal(change.was), octal(change.now)));
    return lines;
}

QString place_text(const image::ChipDiff &chip)
{
    if (!chip.place)
        return QStringLiteral("not in either configuration, offsets in the chip");
    return QStringLiteral("bank %1 page %2").arg(chip.place->bank).arg(chip.place->page);
}

} // namespace

QStringList image_diff_lines(const image::ImageDiff &diff)
{
    QStringList lines{
        QStringLiteral("configuration: %1 and %2%3")
            .arg(diff.configuration_a + 1)
            .arg(diff.configuration_b + 1)
            .arg(diff.configuration_a == diff.configuration_b ? QString() : QStringLiteral(", differ"))};
    for (const image::ChipDiff &chip : diff.chips)
        lines += block_lines(
            QStringLiteral("chip %1  %2").arg(chip.chip, 2).arg(place_text(chip)), chip.diff, true);
    const image::WordRange block{device::setpoint_base, device::setpoint_address(device::setpoint_words - 1)};
    lines
        += block_lines(QStringLiteral("setpoints  ") + image::word_range_text(block), diff.setpoints, false);
    return lines;
}

QStringList bank_diff_lines(const image::BlockDiff &diff, std::optional<int> bank)
{
    const QString head = bank
        ? QStringLiteral("bank %1  %2-%3")
              .arg(*bank)
              .arg(octal(diff.base), octal(static_cast<std::uint16_t>(diff.base + 017777)))
        : QStringLiteral("chip  offsets 000000-017777");
    return block_lines(head, diff, true);
}
