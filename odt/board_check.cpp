#include "odt/board_check.h"

#include "odt/board_crc.h"

#include <algorithm>

namespace odt {

namespace {

// Ten bits at 9600 baud: what a byte of a full read still to come will take.
constexpr TransferTime nominal_byte = std::chrono::microseconds(1042);

} // namespace

CheckStep crc_came(PartFinding &finding, std::uint16_t crc, std::uint16_t image_crc)
{
    finding.crcs.push_back(crc);
    const bool others = std::any_of(
        finding.crcs.begin(), finding.crcs.end(), [crc](std::uint16_t other) { return other != crc; });
    if (crc == image_crc) {
        finding.state = PartFinding::State::matches;
        finding.board_crc = crc;
        finding.line_fault = others;
        return CheckStep::decided;
    }
    if (std::count(finding.crcs.begin(), finding.crcs.end(), crc) >= 2) {
        finding.state = PartFinding::State::differs;
        finding.board_crc = crc;
        finding.line_fault = others;
        return CheckStep::read_in_full;
    }
    return static_cast<int>(finding.crcs.size()) < crc_runs ? CheckStep::run_again : CheckStep::read_in_full;
}

// A read equal to the image after CRCs that said otherwise: they were damaged on the line.
void read_came(PartFinding &finding, bool equal)
{
    finding.read = true;
    finding.line_fault = finding.line_fault || equal;
    finding.state = equal ? PartFinding::State::matches : PartFinding::State::differs;
}

// A part that differs still differs; one whose CRCs agreed on nothing stays undecided.
void read_failed(PartFinding &finding, const QString &reason)
{
    if (finding.state == PartFinding::State::differs) {
        finding.reason = QStringLiteral("прочитать с проверкой не удалось: ") + reason;
        return;
    }
    finding.state = PartFinding::State::failed;
    finding.reason
        = QStringLiteral("CRC платы не повторилась, а прочитать с проверкой не удалось: ") + reason;
}

void check_failed(PartFinding &finding, const QString &reason)
{
    finding.state = PartFinding::State::failed;
    finding.reason = reason;
}

BoardCheck::BoardCheck(const image::ImageContents &image, const device::MemMapTags &tags)
    : image_(image)
{
    for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
         slot = device::first_tagged_slot(tags, slot + 1))
        cells_.push_back(tags[static_cast<std::size_t>(slot)]);
}

std::uint16_t BoardCheck::image_crc_of_chip(int chip) const
{
    return crc16_t10dif(image_.chip(chip));
}

std::uint16_t BoardCheck::image_crc_of_setpoints() const
{
    return crc16_t10dif(image_.setpoints);
}

void BoardCheck::next_part(TransferTime now, bool quick)
{
    if (quick && part_started_) {
        ++quick_parts_;
        quick_time_ += now - *part_started_;
    }
    part_started_ = now;
    part_ = std::min(part_ + 1, parts());
}

TransferProgress BoardCheck::progress(TransferTime now, int read_left, int read_size) const
{
    TransferProgress progress;
    progress.kind = TransferProgress::Kind::check;
    progress.chips = static_cast<int>(cells_.size());
    progress.chip = setpoint_part(part_) ? 0 : part_ + 1;
    const bool reading = read_size > 0;
    const double in_part = reading ? static_cast<double>(read_size - read_left) / read_size : 0.0;
    progress.percent = static_cast<int>((part_ + in_part) * 100 / parts());
    if (quick_parts_ == 0)
        return progress;
    const int quick_left = parts() - part_ - (reading ? 1 : 0);
    const TransferTime part_time = quick_time_ / quick_parts_;
    const TransferTime spent
        = reading || !part_started_ ? TransferTime::zero() : std::min(now - *part_started_, part_time);
    const TransferTime left = quick_left * part_time - spent + read_left * nominal_byte;
    progress.time_left = std::chrono::ceil<std::chrono::seconds>(std::max(left, TransferTime::zero()));
    return progress;
}

QString check_summary(const BoardCheck &check)
{
    int decided = 0;
    int matching = 0;
    const auto count = [&](const PartFinding &finding) {
        decided += finding.state == PartFinding::State::unchecked ? 0 : 1;
        matching += finding.state == PartFinding::State::matches ? 1 : 0;
    };
    for (const std::int32_t tag : check.cells())
        count(check.chip(device::tag_chip(tag)));
    count(check.setpoints());
    return QStringLiteral("Сверено: %1, совпадает: %2").arg(decided).arg(matching);
}

} // namespace odt
