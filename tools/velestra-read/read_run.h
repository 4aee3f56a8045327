// One run of the reader: the port opened, the chips and the setpoints read one command after
// another by the window's own transfer engine, ticked by a poll driver in the event loop, and
// what the run leaves: its files, its messages and its exit status. Or, given an image, the
// board checked against it, as "Сверить с образом…" checks it: the report on standard output
// and beside the image (read_check.cpp).
//
// The engine's own time-outs end a read whose board stops answering. A board that has not
// answered anything 2 s into the run is not waited for further: the engine would type its
// whole first script at the fallback pace before it gave up. A lost port ends the run at once.
// SIGINT and SIGTERM cancel the read as "Прервать" does; the run then waits for the board to
// finish what it was sending and fall quiet, so that its console is at its prompt when the
// reader has gone. A second signal ends that wait.
#pragma once

#include "console_view.h"
#include "device/device_store.h"
#include "odt/poll_driver.h"
#include "odt/transfer_engine.h"
#include "options.h"
#include "progress_line.h"
#include "read_files.h"
#include "serial/comport.h"

#include <QDate>

#include <memory>
#include <vector>

enum Exit {
    exit_done = 0, // every chip and half asked for verified (plain: read), and written; the board matches
    exit_failed = 1, // one did not pass the check, or a file could not be written; the board differs
    exit_usage = 2,
    exit_port = 3, // the port did not open, or went away
    exit_silent = 4, // the board did not answer
    // A signal ended the read: 128 + its number, as a shell tells it.
    exit_signalled = 128,
};

// The signals that cancel a read are caught from here on.
void catch_stop_signals();

class ReadRun {
public:
    // `check_image`: the board is checked against it instead of read; it must outlive the run.
    ReadRun(const ReadCommand &command, ProgressLine &progress,
        const image::ImageContents *check_image = nullptr);
    ReadRun(const ReadRun &) = delete;
    ReadRun &operator=(const ReadRun &) = delete;
    ~ReadRun();

    // Files that are there and would be replaced without --force, or anything else that keeps
    // them from being written; an empty text when there is none.
    QString refused_files() const;

    // Reads, writes what is to be written and returns the exit status.
    int run();

private:
    // One of the engine's commands.
    struct Command {
        enum Kind { read_all, bank, setpoints_low, setpoints_high, check };
        Kind kind;
        std::int32_t tag = 0; // a bank's cell
    };
    // How the read ended.
    enum class Ending { read, silent, lost, interrupted };

    bool open_port();
    void start(const Command &command);
    bool finished(const Command &command) const;
    void after_tick();
    bool stopping_done();
    void end(Ending ending);
    int outcome();
    int check_outcome();
    int write_files(int status);
    QString write_all();
    QString read_names() const;

    const ReadCommand &command_;
    const image::ImageContents *check_image_;
    ProgressLine &progress_;
    const QDate day_;
    const std::vector<std::int32_t> cells_;
    const ReadFiles files_;
    std::vector<Command> commands_;
    std::size_t current_ = 0;

    serial::ComPort port_;
    std::unique_ptr<device::DeviceStore> store_;
    ConsoleView view_;
    odt::TransferEngine engine_;
    odt::PollDriver driver_;

    odt::TransferTime started_{};
    bool stopping_ = false;
    bool port_lost_ = false;
    Ending ending_ = Ending::read;
    bool ended_ = false;
};
