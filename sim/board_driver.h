// Runs the simulated board against the host's byte stream: bytes typed by the
// host go into the console line, bytes the board sends come out, with the
// faults a test may ask for. The output faults touch only what a running
// program sends (the dump's data), never the console's echo and prompts, so a
// test gets a damaged capture rather than a lost start marker; they may be
// narrowed to one program run, or to the runs that read one ROM chip. Losing
// the start marker is a fault of its own, and so is a key the host types that
// the console never gets, or gets changed.
#pragma once

#include "sim/machine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// A key typed by the host that does not reach the console as typed: the `nth`
// character (1 = the first) typed after the `occurrence`th time (1 = the first)
// the host typed `after`, bit 7 of each typed byte ignored ("177772/", 2, 1: the
// page digit of the second page command). An empty `after` counts from power-up.
struct KeyFault {
    std::string after;
    std::int64_t occurrence = 1;
    std::int64_t nth = 1;
    std::optional<std::uint8_t> becomes; // what the console gets instead; nothing: the key is lost
    // Instead: the key reaches the console, and from it on the board sends nothing for
    // FaultOptions::mute_ns (0: never again), its answer to the key included.
    bool mutes = false;
};

// Bytes of a program run's output: `count` of them from byte `offset` on (0 = the first after the "P").
struct OutputStretch {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;

    bool holds(std::uint64_t byte) const { return byte >= offset && byte - offset < count; }
};

struct FaultOptions {
    std::int64_t silent_after = -1; // after this many program bytes the board sends nothing; -1: never
    double flip_fraction = 0; // share of program bytes sent with one bit flipped
    double drop_fraction = 0; // share of program bytes lost on the line
    std::uint64_t seed = 1; // the faults are a deterministic function of the seed
    // The output faults (flips, drops, zeroed and doubled bytes) only in this program run
    // (1 = the first); 0: in every run.
    std::uint32_t run = 0;
    int chip = -1; // ... only in runs that read this ROM chip; -1: whatever they read
    OutputStretch zeroed{}; // sent as 0x00, as a break on the line arrives
    OutputStretch doubled{}; // each sent twice
    bool no_marker = false; // the console's echo of "P", the start marker, never reaches the host
    // From this write to the setpoint block on (1 = the first), or from a KeyFault that
    // mutes, the board sends nothing for mute_ns of simulated time (0: never again); -1: never.
    std::int64_t mute_at_setpoint_write = -1;
    std::uint64_t mute_ns = 0;
    std::vector<KeyFault> keys{};
};

struct BoardOptions {
    BoardContents contents;
    Dialect dialect = Dialect::rom055;
    bool paced = true; // 9600 baud in simulated time; off: as fast as the host takes it
    // Paced on a line host: the latency timer of a USB adapter between the line
    // and the host (sim/usb_adapter.h), 1 to 16 ms; 0: no adapter.
    int adapter_latency_ms = 0;
    // On a line host: what a network between the line and the host adds, each way (a network
    // serial server's clients meet it).
    int network_delay_ms = 0;
    FaultOptions faults;
};

// What the host has typed, as the line brought it to the board (before a key fault).
struct HostInput {
    std::uint64_t count = 0; // every byte since power-up
    std::string last; // the newest ones, up to host_input_kept of them
};
inline constexpr std::size_t host_input_kept = 4096;

class BoardDriver {
public:
    explicit BoardDriver(const BoardOptions &options);

    void host_write(std::span<const std::uint8_t> bytes);
    void host_write(std::string_view bytes);
    // Host bytes written that the console has not taken yet.
    std::size_t input_queued() const { return machine_->board().console().input_queued(); }
    // Host bytes the console's receiver lost, each overwritten by the next before it was read.
    std::uint64_t overruns() const { return machine_->board().console().overruns(); }
    // May be asked from another thread while the board runs on its own (sim::SimHost).
    HostInput host_input() const;

    // Simulated time.
    void run_until(std::uint64_t ns) { machine_->run_until(ns); }
    void run_for(std::uint64_t ns) { machine_->run_until(machine_->now() + ns); }
    // Runs until nothing more happens without host input, or `limit_ns` of
    // simulated time have passed (a program may loop for ever).
    void run_until_idle(std::uint64_t limit_ns);

    // Appends what the board has sent since the last call, faults applied.
    void read(std::vector<std::uint8_t> &out);
    std::string take_output();

    std::uint64_t now() const { return machine_->now(); }
    bool idle() const { return machine_->idle(); }
    std::uint64_t next_wake() const { return machine_->next_wake(); }
    Machine &machine() { return *machine_; }

private:
    bool chance(double fraction);
    bool faulted_run(std::uint32_t run) const;
    // Appends to `out` what reaches the host of byte `b`: nothing, the byte, or more.
    void on_the_line(const LineByte &b, std::vector<std::uint8_t> &out);
    bool muted();
    // What the console gets of a key the host typed, if anything.
    std::optional<std::uint8_t> typed(std::uint8_t key);

    std::unique_ptr<Machine> machine_;
    FaultOptions faults_;
    std::int64_t program_bytes_ = 0;
    bool silent_ = false;
    std::uint64_t mute_until_ = 0; // while muted, the simulated time the mute ends
    bool muted_ = false;
    bool key_mutes_ = false; // a KeyFault that mutes has been met
    std::uint64_t random_;
    std::uint32_t output_run_ = 0; // the run whose output bytes output_byte_ counts
    std::uint64_t output_byte_ = 0;
    std::string typed_tail_; // the host's last keys, bit 7 cleared, as long as the longest KeyFault::after
    // Per KeyFault: how often its text was typed, and the keys typed since the occurrence that
    // counts (-1 before it).
    std::vector<std::int64_t> key_texts_seen_;
    std::vector<std::int64_t> keys_since_;
    mutable std::mutex host_input_mutex_;
    HostInput host_input_;
};

} // namespace sim
