// The check of the board against a saved full image, as the transfer engine runs it: the parts it
// compares, what the board's CRCs and reads said of each, and what the engine does next.
//
// The parts are the configuration's ROM chips in slot order, then the setpoint block as one
// window, 173000-173040: one run of the board's program and 8 bytes on the line instead of two
// runs, and a block of 16 words whose differing words a full read names if it differs at all.
//
// A part's CRC (odt/board_program.h, check mode) that comes with the window and page asked for is
// the board's word on it; a trailer with another window or page is a failed attempt, which the
// engine repeats as it repeats a read's, and never a difference. A CRC equal to the image's CRC of
// the part: the part matches. Another: the line may have damaged it, so the program runs again,
// and only a CRC that comes the same twice counts as the board's: the part differs. Differing, or
// after crc_runs CRCs that agree on nothing, the part is read in full, verified as a read is, and
// compared byte for byte: equal after all, it matches, and what the CRCs said was the line's fault.
//
// The check changes nothing on the board but what a verified read changes: the program's area and
// stack (000200-000701), the registers R0-R5, SP and PC, and the page registers.
#pragma once

#include "device/mem_map.h"
#include "image/image_reader.h"
#include "odt/transfer_progress.h"
#include "odt/transfer_time.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace odt {

// Runs of the program on one part whose CRCs agree on nothing before it is read in full.
inline constexpr int crc_runs = 3;

// What the check found of one part.
struct PartFinding {
    enum class State {
        unchecked, // not yet decided
        matches, // the board's part is the image's
        differs, // the board stood by another CRC, or a full read found other bytes
        failed, // no trailer came with the right window, or neither CRCs nor a read decided
    };
    State state = State::unchecked;
    std::vector<std::uint16_t> crcs; // the board's CRCs that came with a good window, in order
    std::optional<std::uint16_t> board_crc; // the CRC the board stood by: the image's, or one twice
    bool read = false; // read in full, verified, and compared byte for byte
    bool line_fault = false; // a CRC came that the board did not stand by: damaged on the line
    QString reason; // failed: why; differs and not read: why the read did not come
};

// What the engine does after a part's CRC came.
enum class CheckStep { run_again, read_in_full, decided };

// A CRC that came with a good window, against the image's CRC of the part.
CheckStep crc_came(PartFinding &finding, std::uint16_t crc, std::uint16_t image_crc);
// The part's full read came verified, `equal` to the image's bytes or not.
void read_came(PartFinding &finding, bool equal);
// The full read did not come verified.
void read_failed(PartFinding &finding, const QString &reason);
// No trailer came with the window and page asked for, in all attempts.
void check_failed(PartFinding &finding, const QString &reason);

class BoardCheck {
public:
    BoardCheck() = default;
    // Against `image`, over the ROM cells that `tags` carries (the selected configuration's).
    BoardCheck(const image::ImageContents &image, const device::MemMapTags &tags);

    const image::ImageContents &image() const { return image_; }
    // The ROM cells checked, in slot order; the setpoint block is the part after them.
    const std::vector<std::int32_t> &cells() const { return cells_; }
    int parts() const { return static_cast<int>(cells_.size()) + 1; }
    bool setpoint_part(int part) const { return part == static_cast<int>(cells_.size()); }

    PartFinding &chip(int chip) { return chips_[static_cast<std::size_t>(chip)]; }
    const PartFinding &chip(int chip) const { return chips_[static_cast<std::size_t>(chip)]; }
    PartFinding &setpoints() { return setpoints_; }
    const PartFinding &setpoints() const { return setpoints_; }
    std::uint16_t image_crc_of_chip(int chip) const;
    std::uint16_t image_crc_of_setpoints() const;

    // The part under way, from 0; parts() once every part is decided.
    int part() const { return part_; }
    // The part under way is decided at `now`; `quick`: by its CRCs alone, as most parts are.
    void next_part(TransferTime now, bool quick);
    // Every part decided: the check went to its end.
    bool complete() const { return part_ == parts(); }

    // The first tick of the check, at `now`: its time counts from here, a command having no clock.
    void clock_at(TransferTime now)
    {
        if (!part_started_)
            part_started_ = now;
    }
    // "Сверка: микросхема 3 из 16 · 42 % · осталось 0:12" at `now`, with `read_left` bytes still
    // to come of the part's full read (0 when it is not being read).
    TransferProgress progress(TransferTime now, int read_left, int read_size) const;

private:
    image::ImageContents image_;
    std::vector<std::int32_t> cells_;
    std::array<PartFinding, device::chip_count> chips_{};
    PartFinding setpoints_;
    int part_ = 0;
    std::optional<TransferTime> part_started_;
    // The parts decided without a full read, and the time they took: what the next one will take.
    int quick_parts_ = 0;
    TransferTime quick_time_{};
};

// "Сверено: 17, совпадает: 15": the parts decided, and those that match, for the status bar.
QString check_summary(const BoardCheck &check);

} // namespace odt
