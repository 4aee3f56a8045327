/*
 * Turns the findings of a board check into a Russian text report, and into byte ranges for showing
 * one chip. For each part, plain_line settles the cases that need one line; a part that differs
 * and was read in full goes on to a detailed list, built by comparing the image with the store.
 * The verdict and the closing counts come from the same findings, so they agree with the lines
 * between them. Nothing is changed in the check or the store, and the store must still hold what
 * the check read.
 */
#include "odt/check_report.h"

#include "device/octal_word.h"
#include "image/image_diff.h"

#include <QStringList>

#include <algorithm>

namespace odt {

namespace {

using State = PartFinding::State;

const QString indent = QStringLiteral("    ");

// The Russian plural after `n`: 1 байт, 2 байта, 5 байт; 21 участок, 22 участка, 25 участков.
QString counted(int n, const char *one, const char *few, const char *many)
{
    // The last two digits are looked at first, because 11 to 14 take the third form whatever their
    // last digit: 112 has 12 here and gives "байт", while 22 falls through to its unit 2 and gives
    // "байта". Zero takes the third form.
    const int tens = n % 100;
    const int units = n % 10;
    const char *word = (tens >= 11 && tens <= 14) ? many
        : units == 1                              ? one
        : (units >= 2 && units <= 4)              ? few
                                                  : many;
    return QString::number(n) + u' ' + QString::fromUtf8(word);
}

QString octal(std::uint16_t value)
{
    return device::octal_word_text(value);
}

QString faded_text(const image::BlockDiff &diff)
{
    const image::BitDrift drift = image::faded_bits(diff);
    // Without a single direction of change there is nothing to say, and the line gets no addition.
    // Otherwise both bit counts are added, so the number holds for either direction.
    if (drift == image::BitDrift::none)
        return {};
    return QStringLiteral("; похоже на стёртые биты (%1, все %2)")
        .arg(counted(diff.bits_cleared + diff.bits_set, "бит", "бита", "бит"),
            drift == image::BitDrift::ones_to_zeros ? QStringLiteral("1 → 0") : QStringLiteral("0 → 1"));
}

// A CRC the board did not stand by, made good by another run or by the read.
QString line_fault_text(const PartFinding &finding)
{
    if (!finding.line_fault)
        return {};
    return finding.read ? QStringLiteral("; сбой на линии: CRC не сошлась, а прочитанное совпадает с образом")
                        : QStringLiteral("; сбой на линии: CRC пришла повреждённой, повторная сошлась");
}

QString crc_text(const PartFinding &finding, std::uint16_t image_crc)
{
    // A dash stands for the board's CRC when none was obtained, so the optional is not read while
    // empty.
    return QStringLiteral("CRC платы %1, образа %2")
        .arg(finding.board_crc ? octal(*finding.board_crc) : QStringLiteral("—"), octal(image_crc));
}

// The ranges, listed_ranges of them at most, eight to a line; then the first changes.
QStringList difference_lines(const image::BlockDiff &diff)
{
    QStringList lines;
    const auto ranges = static_cast<int>(diff.ranges.size());
    // With 20 ranges, 16 are listed in two rows of eight and the last line counts the other 4.
    // Only the first row carries the label; the second is padded to stand under it.
    const int listed = std::min(ranges, listed_ranges);
    for (int k = 0; k < listed; k += 8) {
        QStringList texts;
        for (int i = k; i < std::min(listed, k + 8); ++i)
            texts.append(image::word_range_text(diff.ranges[static_cast<std::size_t>(i)]));
        lines.append(indent + (k == 0 ? QStringLiteral("участки: ") : QStringLiteral("         "))
            + texts.join(QStringLiteral(", ")));
    }
    if (ranges > listed)
        lines.append(
            indent + QStringLiteral("и ещё ") + counted(ranges - listed, "участок", "участка", "участков"));
    // In a change, "was" is the image's word and "now" the board's. This rests on
    // format_check_report passing the image to diff_block first and the store second.
    for (const image::WordChange &change : diff.first_changes)
        lines.append(indent
            + QStringLiteral("%1: в образе %2, на плате %3")
                  .arg(octal(change.address), octal(change.was), octal(change.now)));
    return lines;
}

// The part's line, when it matches, could not be checked, or differs without a read to name how.
std::optional<QString> plain_line(const QString &name, const PartFinding &finding, std::uint16_t image_crc)
{
    switch (finding.state) {
    case State::unchecked:
        return name + QStringLiteral("не сверена");
    case State::matches:
        return name + QStringLiteral("совпадает с образом") + line_fault_text(finding);
    case State::failed:
        return name + QStringLiteral("не сверена: ") + finding.reason;
    case State::differs:
        break;
    }
    // An empty result tells the caller to list the differences itself. Without a full read there
    // are no board bytes to compare, so the two CRCs are all that can be shown, with the reason if
    // one was recorded.
    if (finding.read)
        return std::nullopt;
    return name + QStringLiteral("отличается от образа: ") + crc_text(finding, image_crc)
        + (finding.reason.isEmpty() ? QString() : QStringLiteral("; ") + finding.reason);
}

QStringList chip_lines(
    const QString &name, const PartFinding &finding, std::uint16_t image_crc, const image::BlockDiff &diff)
{
    // The diff was computed for this chip whether or not it was read, and means something only
    // past this return; for an unread chip the store's bytes are not the board's.
    if (const std::optional<QString> line = plain_line(name, finding, image_crc))
        return {*line};
    // The range count follows the preposition "в", so its noun stands in another case than in
    // difference_lines, and its second and third forms are the same: "в 1 участке", "в 3
    // участках", "в 5 участках".
    const QStringList lines{name + QStringLiteral("отличается от образа: ")
        + counted(diff.differing_bytes, "байт", "байта", "байт") + QStringLiteral(" в ")
        + counted(static_cast<int>(diff.ranges.size()), "участке", "участках", "участках") + faded_text(diff)
        + line_fault_text(finding)};
    return lines + difference_lines(diff);
}

// Sixteen words: every one that differs is named, and no range is listed. Battery-backed RAM:
// no pattern of bits says anything there.
QStringList setpoint_lines(const PartFinding &finding, std::uint16_t image_crc,
    const image::ImageContents &image, const device::DeviceStore &store)
{
    // The name shows the address of the last word, not the end past it, hence setpoint_words - 1.
    const QString name
        = QStringLiteral("Блок уставок %1-%2: ")
              .arg(octal(device::setpoint_base), octal(device::setpoint_address(device::setpoint_words - 1)));
    if (const std::optional<QString> line = plain_line(name, finding, image_crc))
        return {*line};
    QStringList words;
    for (int k = 0; k < device::setpoint_words; ++k) {
        if (image.setpoint_word(k) != store.setpoint_word(k))
            words.append(indent
                + QStringLiteral("%1: в образе %2, на плате %3")
                      .arg(octal(device::setpoint_address(k)), octal(image.setpoint_word(k)),
                          octal(store.setpoint_word(k))));
    }
    return QStringList{name + QStringLiteral("отличается от образа: ")
               + counted(static_cast<int>(words.size()), "слово", "слова", "слов") + line_fault_text(finding)}
    + words;
}

QString verdict(const BoardCheck &check)
{
    if (board_matches(check))
        return QStringLiteral("плата совпадает с образом");
    // One differing part decides the verdict even if others could not be checked. The last wording
    // is left for a check where no part was found different but some part, or the check itself,
    // was not finished.
    bool differs = check.setpoints().state == State::differs;
    for (const std::int32_t tag : check.cells())
        differs = differs || check.chip(device::tag_chip(tag)).state == State::differs;
    return differs ? QStringLiteral("плата отличается от образа")
                   : QStringLiteral("сверено не всё: плата могла отличаться там, где сверить не удалось");
}

// Each finding adds to exactly one of the first three counts, failed and unchecked sharing one. A
// line fault is counted besides, so a matching part can raise two numbers.
struct Counts {
    int matching = 0;
    int differing = 0;
    int unchecked = 0;
    int line_faults = 0;

    void add(const PartFinding &finding)
    {
        matching += finding.state == State::matches ? 1 : 0;
        differing += finding.state == State::differs ? 1 : 0;
        unchecked += finding.state == State::failed || finding.state == State::unchecked ? 1 : 0;
        line_faults += finding.line_fault ? 1 : 0;
    }
};

} // namespace

bool board_matches(const BoardCheck &check)
{
    const auto matches = [](const PartFinding &finding) { return finding.state == State::matches; };
    // A check that stopped early does not match even if the parts it reached are equal. For an
    // empty cell list all_of holds, and the other two conditions decide.
    return check.complete() && matches(check.setpoints())
        && std::all_of(check.cells().begin(), check.cells().end(),
            [&](std::int32_t tag) { return matches(check.chip(device::tag_chip(tag))); });
}

QString format_check_report(
    const CheckHeader &header, const BoardCheck &check, const device::DeviceStore &store)
{
    // The header's first byte counts configurations from 0 and the report from 1, so 12 is printed
    // as 13. The empty string at the end makes the blank line before the chips.
    QStringList lines{QStringLiteral("Velestra: сверка с образом"),
        QStringLiteral("Образ: ") + header.image_name,
        QStringLiteral("Дата: ") + header.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        QStringLiteral("Порт: ") + header.port,
        QStringLiteral("Конфигурация: %1").arg(check.image().header[0] + 1),
        QStringLiteral("Итог: ") + verdict(check), QString()};
    Counts counts;
    for (const std::int32_t tag : check.cells()) {
        const int chip = device::tag_chip(tag);
        const PartFinding &finding = check.chip(chip);
        counts.add(finding);
        const QString name = QStringLiteral("Микросхема %1, банк %2, страница %3: ")
                                 .arg(chip)
                                 .arg(device::tag_bank(tag))
                                 .arg(device::tag_page(tag));
        // The bank's window start is passed along so that the ranges and changes carry board
        // addresses rather than offsets in the chip.
        const image::BlockDiff diff = image::diff_block(
            check.image().chip(chip), store.chip(chip), device::bank_window(device::tag_bank(tag)));
        lines += chip_lines(name, finding, check.image_crc_of_chip(chip), diff);
    }
    // The setpoint block counts as one more part, so the first three totals add up to the number
    // of cells plus one.
    counts.add(check.setpoints());
    lines += setpoint_lines(check.setpoints(), check.image_crc_of_setpoints(), check.image(), store);
    lines += QString();
    lines += QStringLiteral("Совпадают: %1, отличаются: %2, не сверено: %3; сбоев на линии: %4")
                 .arg(counts.matching)
                 .arg(counts.differing)
                 .arg(counts.unchecked)
                 .arg(counts.line_faults);
    return lines.join(u'\n') + u'\n';
}

QString check_report_path(const QString &image_path)
{
    return image_path + QStringLiteral(".check.txt");
}

std::optional<image::ChipDifference> chip_difference(
    const BoardCheck &check, const device::DeviceStore &store, int chip)
{
    // An empty result means that there is no comparison to show: the chip is not loaded, its match
    // is not settled, or it differs but this check did not read it. A chip that matches does pass,
    // and equal bytes give a result whose range list is empty.
    const device::ImageMatch match = store.rom_image_check[static_cast<std::size_t>(chip)].match;
    if (store.rom_loaded[static_cast<std::size_t>(chip)] == 0
        || (match != device::ImageMatch::matches && match != device::ImageMatch::differs)
        || (match == device::ImageMatch::differs && !check.chip(chip).read))
        return std::nullopt;
    const std::span<const std::uint8_t> image = check.image().chip(chip);
    const std::span<const std::uint8_t> read = store.chip(chip);
    // The image's bytes are copied into the result, so it does not depend on the check staying
    // alive.
    image::ChipDifference difference{{}, std::vector<std::uint8_t>(image.begin(), image.end())};
    for (int offset = 0; offset < device::chip_size; ++offset) {
        if (image[static_cast<std::size_t>(offset)] == read[static_cast<std::size_t>(offset)])
            continue;
        // A byte right after the last range lengthens it, and a gap opens a new one: differences
        // at offsets 8, 9 and 12 give {8, 2} and {12, 1}. The offsets count bytes from the chip's
        // start.
        if (!difference.ranges.empty() && difference.ranges.back().end() == offset)
            ++difference.ranges.back().length;
        else
            difference.ranges.push_back({offset, 1});
    }
    return difference;
}

} // namespace odt
