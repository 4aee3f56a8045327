#include "console_view.h"

#include "device/mem_map.h"
#include "device/octal_word.h"
#include "image/read_report.h"
#include "odt/transfer_engine.h"

namespace {

using Target = odt::TransferEngine::Target;

// What became of a finished chip: "Банк 3 Страница 0: проверена, сумма 123456".
QString chip_result(const device::DeviceStore &store, std::int32_t tag)
{
    const auto chip = static_cast<std::size_t>(device::tag_chip(tag));
    const QString place = odt::bank_page_text(tag) + QStringLiteral(": ");
    switch (store.rom_check[chip]) {
    case device::Check::verified:
        return place + image::chip_state_text(image::ReadState::verified) + QStringLiteral(", сумма ")
            + device::oct_str(store.rom_checksum[chip]);
    case device::Check::failed:
        return place + image::chip_state_text(image::ReadState::failed)
            + QStringLiteral(": %1; сумма прочитанного %2")
                  .arg(store.rom_failure[chip], device::oct_str(store.rom_checksum[chip]));
    case device::Check::unchecked:
        break;
    }
    return place + image::chip_state_text(image::ReadState::read) + QStringLiteral(", сумма ")
        + device::oct_str(store.rom_checksum[chip]);
}

} // namespace

ConsoleView::ConsoleView(ProgressLine &progress, const device::DeviceStore &store)
    : progress_(progress)
    , store_(store)
{
}

bool ConsoleView::chip_target() const
{
    return engine_->target() == Target::run_chip || engine_->target() == Target::one_chip;
}

// Called when a chip was finished, and when a transfer ended early: only a chip that the store
// now holds as read, and that was not yet finished, is news.
void ConsoleView::refresh_map()
{
    if (engine_ == nullptr)
        return;
    say_image_checks();
    if (!chip_target())
        return;
    const std::int32_t tag = engine_->cell_tags()[static_cast<std::size_t>(engine_->slot())];
    const auto chip = static_cast<std::size_t>(device::tag_chip(tag));
    if (store_.rom_loaded[chip] == 0 || told_[chip])
        return;
    told_[chip] = true;
    if (store_.rom_check[chip] == device::Check::failed)
        progress_.warn(chip_result(store_, tag));
    else
        progress_.say(chip_result(store_, tag));
}

// What a check has found of a chip since it was said last: it matches, or it differs (first
// before its full read, then after it, once more only if the read found it equal after all).
void ConsoleView::say_image_checks()
{
    for (const std::int32_t tag : engine_->cell_tags()) {
        if (tag == 0)
            continue;
        const auto chip = static_cast<std::size_t>(device::tag_chip(tag));
        const device::ImageCheck &check = store_.rom_image_check[chip];
        if (check.match == image_said_[chip])
            continue;
        image_said_[chip] = check.match;
        const QString place = odt::bank_page_text(tag) + QStringLiteral(": ");
        switch (check.match) {
        case device::ImageMatch::unchecked:
            break;
        case device::ImageMatch::matches:
            progress_.say(place + QStringLiteral("совпадает с образом"));
            break;
        case device::ImageMatch::differs:
            progress_.warn(place + QStringLiteral("отличается от образа")
                + (check.reason.isEmpty() ? QString() : QStringLiteral("; ") + check.reason));
            break;
        case device::ImageMatch::failed:
            progress_.warn(place + QStringLiteral("не сверена: ") + check.reason);
            break;
        }
    }
}

// Called only when a setpoint half was finished, verified or not.
void ConsoleView::refresh_setpoints()
{
    if (engine_ == nullptr || chip_target())
        return;
    const auto half
        = engine_->target() == Target::setpoints_low ? device::SetpointHalf::low : device::SetpointHalf::high;
    const QString text
        = QStringLiteral("Блок уставок ") + device::setpoint_half_range(half) + QStringLiteral(": ");
    switch (store_.setpoint_check[static_cast<std::size_t>(half)]) {
    case device::Check::verified:
        progress_.say(text + image::setpoint_state_text(image::ReadState::verified));
        return;
    case device::Check::failed:
        progress_.warn(text + image::setpoint_state_text(image::ReadState::failed));
        return;
    case device::Check::unchecked:
        progress_.say(text + image::setpoint_state_text(image::ReadState::read));
        return;
    }
}

void ConsoleView::show_progress(const odt::TransferProgress &progress)
{
    progress_.show(progress);
}

// A word for the operator: the board goes on sending after a transfer that ended early.
void ConsoleView::show_message(const QString &text)
{
    progress_.warn(text);
}
