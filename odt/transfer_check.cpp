// "Сверить с образом…": the board's program in check mode on every ROM chip of the
// configuration and on the setpoint block, each part's CRC weighed by odt/board_check.h,
// and a verified read of a part that differs, compared byte for byte with the image.
//
// The program is deposited once; a part then types only what changes: the page, or the
// registers of another bank's window, the mode before and after a full read, and "P"
// alone for a part run again. A failed attempt deposits it anew, as the reads do. The
// check writes nothing on the board but what a verified read writes: the program's
// area and stack, the registers and the page registers.
#include "odt/transfer_engine.h"

#include "device/octal_word.h"

#include <algorithm>

namespace odt {

QString TransferEngine::start_board_check(const image::ImageContents &image)
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    if (!link_.is_open())
        return QStringLiteral("Порт не открыт.");
    if (image.header[0] != store_.configuration())
        return QStringLiteral("Образ снят с конфигурации \"%1\", а выбрана \"%2\".")
            .arg(image.header[0] + 1)
            .arg(store_.configuration() + 1);
    checking_ = true;
    begin_transfer(0, 0);
    in_check_ = true;
    check_ = BoardCheck(image, cell_tags_);
    on_board_.reset();
    for (const std::int32_t tag : check_.cells())
        store_.rom_image_check[device::tag_chip(tag)] = {};
    view_.refresh_map();
    begin_check_part();
    view_.set_wait_cursor();
    report_progress();
    return {};
}

bool TransferEngine::is_check_capture() const
{
    return target_ == Target::check_chip || target_ == Target::check_setpoints;
}

// The part under way from its first run: a chip through its cell's bank and page, or
// the setpoint block, which is no bank's.
void TransferEngine::begin_check_part()
{
    attempt_ = 0;
    if (check_.setpoint_part(check_.part())) {
        target_ = Target::check_setpoints;
        window_ = memory_window(device::setpoint_base, device::setpoint_end);
        view_.set_status_panel(1, QStringLiteral("Блок уставок"));
    } else {
        const std::int32_t tag = check_.cells()[static_cast<std::size_t>(check_.part())];
        target_ = Target::check_chip;
        slot_ = device::slot_with_tag(cell_tags_, tag);
        window_ = bank_window(device::tag_bank(tag), device::tag_page(tag));
        prepare_bank(tag);
    }
    begin_check_run();
}

void TransferEngine::begin_check_run()
{
    captured_ = 0;
    captured_whole_ = false;
    start_steps(program_run(ProgramMode::check));
}

// What a run of the program types now; the board holds it so once the run is typed,
// and a failed attempt forgets it (attempt_failed, give_up).
ConsoleSteps TransferEngine::program_run(ProgramMode mode)
{
    ConsoleSteps steps = run_steps(on_board_, window_, mode);
    on_board_ = ProgramState{mode, window_};
    return steps;
}

// A trailer with the window and page asked for came, and the halt message after it.
void TransferEngine::finish_check_run()
{
    const std::uint16_t crc = parse_trailer(trailer_).crc;
    const bool setpoints = target_ == Target::check_setpoints;
    const int chip = device::tag_chip(cell_tags_[slot_]);
    PartFinding &finding = setpoints ? check_.setpoints() : check_.chip(chip);
    const std::uint16_t image_crc
        = setpoints ? check_.image_crc_of_setpoints() : check_.image_crc_of_chip(chip);
    switch (crc_came(finding, crc, image_crc)) {
    case CheckStep::run_again:
        begin_check_run();
        return;
    case CheckStep::read_in_full:
        start_full_read();
        return;
    case CheckStep::decided:
        part_decided(true);
        return;
    }
}

// A part that differs is orange while it is read; one whose CRCs agreed on nothing is not
// shown as anything until its read decides.
void TransferEngine::start_full_read()
{
    attempt_ = 0;
    if (target_ == Target::check_setpoints) {
        target_ = Target::setpoints_low;
        begin_setpoint_read();
        return;
    }
    target_ = Target::one_chip;
    begin_chip_read(slot_, ChipStart::window);
    const int chip = device::tag_chip(cell_tags_[slot_]);
    if (check_.chip(chip).state == PartFinding::State::differs) {
        store_.rom_image_check[chip] = {device::ImageMatch::differs, {}};
        view_.refresh_map();
    }
}

// The full read of the part ended, verified (`failure` empty) or not; a setpoint block
// is read in its two halves.
void TransferEngine::full_read_ended(const QString &failure)
{
    if (target_ == Target::setpoints_low && failure.isEmpty()) {
        attempt_ = 0;
        target_ = Target::setpoints_high;
        begin_setpoint_read();
        return;
    }
    const bool setpoints = target_ != Target::one_chip;
    PartFinding &finding = setpoints ? check_.setpoints() : check_.chip(device::tag_chip(cell_tags_[slot_]));
    if (!failure.isEmpty()) {
        read_failed(finding, failure);
    } else if (setpoints) {
        read_came(finding, std::ranges::equal(store_.setpoint_block, check_.image().setpoints));
    } else {
        const int chip = device::tag_chip(cell_tags_[slot_]);
        read_came(finding, std::ranges::equal(store_.chip(chip), check_.image().chip(chip)));
    }
    part_decided(false);
}

// No trailer came with the window and page asked for, or the typing failed: the part
// could not be checked.
void TransferEngine::check_gave_up(const QString &reason)
{
    const bool setpoints = target_ == Target::check_setpoints;
    check_failed(setpoints ? check_.setpoints() : check_.chip(device::tag_chip(cell_tags_[slot_])), reason);
    part_decided(false);
}

// The part is decided: its cell shows it, and the next part begins, if there is one.
// A chip found equal and not read keeps the image chip's sum, which the board proved.
void TransferEngine::part_decided(bool quick)
{
    if (!check_.setpoint_part(check_.part())) {
        const int chip = device::tag_chip(cell_tags_[slot_]);
        const PartFinding &finding = check_.chip(chip);
        device::ImageCheck &shown = store_.rom_image_check[chip];
        switch (finding.state) {
        case PartFinding::State::unchecked:
            break;
        case PartFinding::State::matches:
            shown = {device::ImageMatch::matches, {}};
            if (store_.rom_loaded[chip] == 0)
                store_.rom_checksum[chip] = device::bank_checksum(check_.image().chip(chip));
            break;
        case PartFinding::State::differs:
            shown = {device::ImageMatch::differs, finding.reason};
            break;
        case PartFinding::State::failed:
            shown = {device::ImageMatch::failed, finding.reason};
            break;
        }
        view_.refresh_map();
    }
    check_.next_part(last_tick_, quick);
    if (!check_.complete())
        begin_check_part();
}

TransferProgress TransferEngine::check_progress() const
{
    const bool reading = !is_check_capture();
    const int size = reading ? capture_size() : 0;
    const int left = reading && capturing_ ? remaining_ : size;
    return check_.progress(last_tick_, left, size);
}

} // namespace odt
