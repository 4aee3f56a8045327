/*
 * Searches the loaded chips in two passes and puts what it finds into Russian text. The tags say
 * which cells stand for chips and the store gives their bytes. The first pass picks out chips
 * filled with a single value, the second groups the rest by equal bytes, and a chip named in one
 * group is left out of the later ones. Each group yields one finding, which is kept for every chip
 * in it and also joined into the common message.
 */
#include "device/doubtful_chips.h"

#include <QStringList>

#include <algorithm>

namespace device {

namespace {

// The slot tells whether two cells are neighbours; the tag gives the name and the chip.
struct Cell {
    int slot;
    std::int32_t tag;
};

// "b5p1–b5p6" for consecutive slots, else the names one by one.
QString names(const std::vector<Cell> &cells)
{
    QStringList parts;
    for (std::size_t i = 0; i < cells.size();) {
        // A run ends at the first gap in slot numbers. Slots count on across banks, so b3p7 (slot
        // 31) and b4p0 (slot 32) are neighbours.
        std::size_t j = i;
        while (j + 1 < cells.size() && cells[j + 1].slot == cells[j].slot + 1)
            ++j;
        // Only three or more cells make a range: slots 41 to 43 give "b5p1–b5p3", while slots 41
        // and 42 give "b5p1, b5p2".
        parts.append(
            j > i + 1 ? cell_name(cells[i].tag) + u'–' + cell_name(cells[j].tag) : cell_name(cells[i].tag));
        if (j == i + 1)
            parts.append(cell_name(cells[j].tag));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString chips_word(std::size_t count, const QString &one, const QString &many)
{
    return count == 1 ? one : many;
}

bool filled_with(std::span<const std::uint8_t> bytes, std::uint8_t value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

const QString likely_cause
    = QStringLiteral(": возможно, выбрана не та конфигурация памяти или плата не переключает страницы");

} // namespace

QString cell_name(std::int32_t tag)
{
    return QStringLiteral("b%1p%2").arg(tag_bank(tag)).arg(tag_page(tag));
}

QString DoubtfulChips::finding(int chip) const
{
    for (const DoubtfulChip &suspect : chips) {
        if (suspect.chip == chip)
            return suspect.finding;
    }
    return {};
}

DoubtfulChips doubtful_chips(const DeviceStore &store, const MemMapTags &tags)
{
    std::vector<Cell> loaded;
    // Cells are collected in ascending slot order, which names() needs to find its runs.
    for (int slot = first_tagged_slot(tags, 0); slot >= 0; slot = first_tagged_slot(tags, slot + 1)) {
        if (store.rom_loaded[tag_chip(tags[slot])] != 0)
            loaded.push_back({slot, tags[slot]});
    }
    DoubtfulChips result;
    QStringList findings;
    std::vector<bool> named(loaded.size(), false);
    for (std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        std::vector<Cell> filled;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            if (!named[i] && filled_with(store.chip(tag_chip(loaded[i].tag)), fill)) {
                filled.push_back(loaded[i]);
                // Chips filled with the same value are also equal to each other; the mark keeps
                // them out of the comparison below, so they are not reported twice.
                named[i] = true;
            }
        }
        if (filled.empty())
            continue;
        const QString what = fill == 0xFF
            ? QStringLiteral("целиком из байтов 377 (стёрт%1)")
                  .arg(chips_word(filled.size(), QStringLiteral("а"), QStringLiteral("ы")))
            : QStringLiteral("целиком из нулей");
        const QString finding
            = chips_word(filled.size(), QStringLiteral("Микросхема "), QStringLiteral("Микросхемы "))
            + names(filled) + u' ' + what;
        findings.append(finding);
        for (const Cell &cell : filled)
            result.chips.push_back({tag_chip(cell.tag), finding + likely_cause});
    }
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (named[i])
            continue;
        // Holds the copies without the chip they are compared to: if b5p1, b5p2 and b5p3 are
        // equal, this is b5p2 and b5p3, and the text says they match b5p1.
        std::vector<Cell> same;
        for (std::size_t j = i + 1; j < loaded.size(); ++j) {
            const auto a = store.chip(tag_chip(loaded[i].tag));
            const auto b = store.chip(tag_chip(loaded[j].tag));
            if (!named[j] && std::equal(a.begin(), a.end(), b.begin())) {
                same.push_back(loaded[j]);
                // A marked copy starts no group of its own later. The chip at i needs no mark,
                // since later rounds look only at higher indexes.
                named[j] = true;
            }
        }
        if (same.empty())
            continue;
        const QString finding
            = chips_word(same.size(), QStringLiteral("Микросхема "), QStringLiteral("Микросхемы "))
            + names(same)
            + chips_word(same.size(), QStringLiteral(" совпадает с "), QStringLiteral(" совпадают с "))
            + cell_name(loaded[i].tag) + QStringLiteral(" байт в байт");
        findings.append(finding);
        result.chips.push_back({tag_chip(loaded[i].tag), finding + likely_cause});
        for (const Cell &cell : same)
            result.chips.push_back({tag_chip(cell.tag), finding + likely_cause});
    }
    // The cause closes the joined message once, whereas each chip's finding carries its own copy
    // because a tooltip is read alone.
    if (!findings.isEmpty())
        result.message = findings.join(QStringLiteral("; ")) + likely_cause;
    return result;
}

} // namespace device
