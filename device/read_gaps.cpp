#include "device/read_gaps.h"

#include "device/octal_word.h"

#include <QStringList>

#include <array>
#include <vector>

namespace device {

namespace {

// The states a save asks about, in the order the question names them, and their words for one
// chip, for the block or one half, and for more than one part.
struct Wording {
    ReadState state;
    const char16_t *one_chip;
    const char16_t *one_block;
    const char16_t *many;
};
constexpr std::array<Wording, 4> wordings{{
    {ReadState::not_read, u"Не считана", u"Не считан", u"Не считаны"},
    {ReadState::cut_short, u"Не дочитана", u"Не дочитан", u"Не дочитаны"},
    {ReadState::failed, u"Не прошла проверку", u"Не прошёл проверку", u"Не прошли проверку"},
    {ReadState::read, u"Считана без проверки", u"Считан без проверки", u"Считаны без проверки"},
}};

// "2–6" for three places in a row or more, else the places one by one: "1, 3, 4".
QString places_text(const std::vector<int> &places)
{
    QStringList parts;
    for (std::size_t i = 0; i < places.size();) {
        std::size_t j = i;
        while (j + 1 < places.size() && places[j + 1] == places[j] + 1)
            ++j;
        if (j >= i + 2) {
            parts.append(QStringLiteral("%1–%2").arg(places[i]).arg(places[j]));
        } else {
            for (std::size_t k = i; k <= j; ++k)
                parts.append(QString::number(places[k]));
        }
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

struct Parts {
    std::vector<int> places; // chips, by place
    QStringList blocks; // "блок уставок" or its halves
};

QString line(const Wording &wording, const Parts &parts)
{
    QStringList names;
    if (!parts.places.empty())
        names.append(
            (parts.places.size() == 1 ? QStringLiteral("микросхема ") : QStringLiteral("микросхемы "))
            + places_text(parts.places));
    names += parts.blocks;
    const qsizetype count = static_cast<qsizetype>(parts.places.size()) + parts.blocks.size();
    const char16_t *label
        = count > 1 ? wording.many : (parts.places.empty() ? wording.one_block : wording.one_chip);
    return QString::fromUtf16(label) + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + u'.';
}

// The chip `only_chip`, or every chip when it is -1, and the block when asked.
QString gaps(const DeviceStore &store, const MemMapTags &tags, int only_chip, bool with_setpoints)
{
    std::array<Parts, wordings.size()> found;
    const auto note = [&](ReadState state, auto &&add) {
        for (std::size_t w = 0; w < wordings.size(); ++w) {
            if (wordings[w].state == state)
                add(found[w]);
        }
    };
    int place = 0;
    for (int slot = first_tagged_slot(tags, 0); slot >= 0; slot = first_tagged_slot(tags, slot + 1)) {
        ++place;
        const int chip = tag_chip(tags[slot]);
        if (only_chip < 0 || chip == only_chip)
            note(store.chip_state(chip), [place](Parts &parts) { parts.places.push_back(place); });
    }
    if (with_setpoints) {
        const ReadState low = store.setpoint_state(SetpointHalf::low);
        const ReadState high = store.setpoint_state(SetpointHalf::high);
        if (low == high) {
            note(low, [](Parts &parts) { parts.blocks.append(QStringLiteral("блок уставок")); });
        } else {
            for (const auto &[half, state] :
                {std::pair{SetpointHalf::low, low}, std::pair{SetpointHalf::high, high}})
                note(state, [half](Parts &parts) {
                    parts.blocks.append(QStringLiteral("блок уставок ") + setpoint_half_range(half));
                });
        }
    }
    QStringList lines;
    for (std::size_t w = 0; w < wordings.size(); ++w) {
        if (!found[w].places.empty() || !found[w].blocks.isEmpty())
            lines.append(line(wordings[w], found[w]));
    }
    return lines.join(u'\n');
}

} // namespace

QString image_gaps(const DeviceStore &store, const MemMapTags &tags)
{
    return gaps(store, tags, -1, true);
}

QString chip_gaps(const DeviceStore &store, const MemMapTags &tags, int chip)
{
    return gaps(store, tags, chip, false);
}

} // namespace device
