#include "read_run.h"

#include "device/mem_map.h"
#include "device/octal_word.h"
#include "serial/port_messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>

namespace {

constexpr int port_speed = 9600;
// How long the board's chatter from before the open is waited for and dropped, as the window does.
constexpr int settle_ms = 10;
// A board that has answered no keystroke for this long into the run is not there.
constexpr odt::TransferTime silent_board = std::chrono::seconds(2);

volatile std::sig_atomic_t signals_caught = 0;
volatile std::sig_atomic_t last_signal = 0;

void on_stop_signal(int signal)
{
    last_signal = signal;
    signals_caught = signals_caught + 1;
}

odt::TransferTime steady_now()
{
    return std::chrono::duration_cast<odt::TransferTime>(std::chrono::steady_clock::now().time_since_epoch());
}

// The system's words after the Russian ones: as much of `reason` as `text` does not say already.
// A network port's reason is Russian with the system's words in brackets after it.
QString with_reason(const QString &text, const QString &reason)
{
    if (reason.isEmpty() || text.contains(reason))
        return text;
    const qsizetype bracket = reason.indexOf(QStringLiteral(" ("));
    if (bracket > 0 && text.endsWith(reason.left(bracket)))
        return text + reason.mid(bracket);
    return text + QStringLiteral(" (") + reason + u')';
}

QString half_name(device::SetpointHalf half)
{
    return QStringLiteral("Блок уставок ") + device::setpoint_half_range(half);
}

} // namespace

void catch_stop_signals()
{
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

ReadRun::ReadRun(const ReadCommand &command, ProgressLine &progress, const image::ImageContents *check_image)
    : command_(command)
    , check_image_(check_image)
    , progress_(progress)
    , day_(QDate::currentDate())
    , cells_(command.cells_to_read())
    , files_(read_files(command, cells_, day_))
    , store_(std::make_unique<device::DeviceStore>())
    , view_(progress, *store_)
    , engine_(port_, view_, *store_)
    , driver_(port_, engine_)
{
    view_.follow(engine_);
    if (check_image) {
        commands_.push_back({Command::check});
    } else if (command.all) {
        commands_.push_back({Command::read_all});
    } else {
        for (const std::int32_t tag : cells_)
            commands_.push_back({Command::bank, tag});
    }
    // A verified read-all reads the setpoint halves itself, after its chips, when asked to.
    if (command.setpoints && !(command.all && !command.plain)) {
        commands_.push_back({Command::setpoints_low});
        commands_.push_back({Command::setpoints_high});
    }
    store_->read_port = command.port;
    engine_.select_configuration(command.config_index);
    engine_.set_verified(!command.plain);
    engine_.set_read_all_setpoints(command.setpoints);
    if (command.attempts > 0)
        engine_.set_attempts(command.attempts);
    driver_.set_after_tick([this] { after_tick(); });
    port_.set_lost_handler([this](const QString &) { port_lost_ = true; });
}

ReadRun::~ReadRun()
{
    driver_.stop();
    port_.close();
}

QString ReadRun::refused_files() const
{
    if (!command_.image.isEmpty()) {
        const QFileInfo folder(QFileInfo(command_.image).absolutePath());
        if (!folder.isDir())
            return QStringLiteral("нет каталога %1 для образа").arg(folder.filePath());
    }
    if (!command_.bank_dir.isEmpty()) {
        const QFileInfo dir(command_.bank_dir);
        if (dir.exists() && !dir.isDir())
            return QStringLiteral("%1 — не каталог").arg(command_.bank_dir);
        if (!dir.exists() && !QFileInfo(dir.absolutePath()).isDir())
            return QStringLiteral("нет каталога %1 для каталога банков").arg(dir.absolutePath());
    }
    if (command_.force)
        return {};
    for (const QString &path : files_.paths()) {
        if (QFileInfo::exists(path))
            return QStringLiteral("файл %1 уже есть (--force, чтобы заменить)").arg(path);
    }
    return {};
}

int ReadRun::run()
{
    if (!open_port())
        return exit_port;
    driver_.start();
    started_ = steady_now();
    start(commands_.front());
    QCoreApplication::exec();
    return check_image_ ? outcome() : write_files(outcome());
}

bool ReadRun::open_port()
{
    if (port_.open(command_.port, port_speed)) {
        port_.discard_pending(settle_ms);
        return true;
    }
    const serial::PortMessage message
        = serial::open_failure_message(port_.open_failure(), command_.port, port_.error_string());
    progress_.warn(with_reason(message.line, port_.error_string()));
    return false;
}

void ReadRun::start(const Command &command)
{
    switch (command.kind) {
    case Command::read_all:
        engine_.start_read_all();
        break;
    case Command::bank:
        engine_.start_bank_read(command.tag);
        break;
    case Command::setpoints_low:
        engine_.start_setpoint_read(device::SetpointHalf::low);
        break;
    case Command::setpoints_high:
        engine_.start_setpoint_read(device::SetpointHalf::high);
        break;
    case Command::check:
        engine_.start_board_check(*check_image_);
        break;
    }
    driver_.wake();
}

// Whether the engine finished what `command` asked, verified or not, rather than ending it early.
// A chip that failed its verified read is finished, whether its bytes came whole or not.
bool ReadRun::finished(const Command &command) const
{
    const auto done = [&](std::int32_t tag) {
        const auto chip = static_cast<std::size_t>(device::tag_chip(tag));
        return store_->rom_loaded[chip] != 0 || store_->rom_check[chip] == device::Check::failed;
    };
    const auto half_done = [&](std::size_t half) {
        return store_->setpoint_loaded[half] != 0 || store_->setpoint_check[half] == device::Check::failed;
    };
    switch (command.kind) {
    case Command::read_all:
        return std::all_of(cells_.begin(), cells_.end(), done)
            && (!command_.setpoints || command_.plain || (half_done(0) && half_done(1)));
    case Command::bank:
        return done(command.tag);
    case Command::setpoints_low:
        return half_done(0);
    case Command::setpoints_high:
        return half_done(1);
    case Command::check:
        return engine_.board_check().complete();
    }
    return false;
}

// After every tick: a signal, a lost port, a board that never answered, or the command over.
void ReadRun::after_tick()
{
    if (ended_)
        return;
    if (port_lost_) {
        engine_.line_lost();
        end(Ending::lost);
        return;
    }
    if (signals_caught > 0 || stopping_) {
        if (stopping_done())
            end(Ending::interrupted);
        return;
    }
    const odt::TransferTime now = steady_now();
    if (engine_.last_heard() < started_ && now - started_ > silent_board) {
        engine_.cancel();
        end(Ending::silent);
        return;
    }
    // The next command waits, too, while what the board still sends is dropped: it would be refused.
    if (!engine_.idle() || engine_.draining())
        return;
    if (!finished(commands_[current_])) {
        end(Ending::silent);
        return;
    }
    if (++current_ < commands_.size())
        start(commands_[current_]);
    else
        end(Ending::read);
}

// The first signal cancels the read; the run is over once the board has fallen quiet, or
// at a second signal.
bool ReadRun::stopping_done()
{
    if (!stopping_) {
        stopping_ = true;
        engine_.cancel();
        progress_.clear();
        progress_.warn(QStringLiteral("Прерывание: плата досылает начатое (ещё раз Ctrl+C — выйти сразу)"));
    }
    return signals_caught > 1 || (engine_.idle() && !engine_.draining());
}

void ReadRun::end(Ending ending)
{
    ended_ = true;
    ending_ = ending;
    driver_.stop();
    QCoreApplication::exit(0);
}

// "Банк 2 Страница 0, Банк 2 Страница 1, Блок уставок 173000-173016": what was verified
// (plain: read), or a sentence that says nothing was.
QString ReadRun::read_names() const
{
    QStringList names;
    for (const std::int32_t tag : cells_) {
        const auto chip = static_cast<std::size_t>(device::tag_chip(tag));
        if (store_->rom_loaded[chip] != 0
            && (command_.plain || store_->rom_check[chip] == device::Check::verified))
            names.append(odt::bank_page_text(tag));
    }
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        if (store_->setpoint_loaded[static_cast<std::size_t>(half)] != 0
            && (command_.plain
                || store_->setpoint_check[static_cast<std::size_t>(half)] == device::Check::verified))
            names.append(half_name(half));
    }
    if (names.isEmpty())
        return command_.plain ? QStringLiteral("Ничего не считано.") : QStringLiteral("Ничего не проверено.");
    return (command_.plain ? QStringLiteral("Считаны: ") : QStringLiteral("Проверены: "))
        + names.join(QStringLiteral(", "));
}

// Says how the read or the check ended and returns the exit status it gives. What a check
// that ended early found is no answer: nothing is said of it.
int ReadRun::outcome()
{
    progress_.clear();
    const QString done = check_image_ ? QString() : read_names();
    const auto warn_done = [&] {
        if (!done.isEmpty())
            progress_.warn(done);
    };
    switch (ending_) {
    case Ending::silent:
        progress_.warn(QStringLiteral("Нет данных от МС1201."));
        warn_done();
        return exit_silent;
    case Ending::lost:
        progress_.warn(with_reason(serial::lost_port_message(command_.port).line, port_.error_string()));
        warn_done();
        return exit_port;
    case Ending::interrupted:
        progress_.warn(check_image_ ? QStringLiteral("Сверка прервана") : QStringLiteral("Чтение прервано"));
        warn_done();
        return exit_signalled + last_signal;
    case Ending::read:
        break;
    }
    if (check_image_)
        return check_outcome();
    QStringList failed;
    int verified = 0;
    for (const std::int32_t tag : cells_) {
        const device::Check check = store_->rom_check[static_cast<std::size_t>(device::tag_chip(tag))];
        verified += check == device::Check::verified ? 1 : 0;
        if (check == device::Check::failed)
            failed.append(odt::bank_page_text(tag) + QStringLiteral(": ")
                + store_->rom_failure[static_cast<std::size_t>(device::tag_chip(tag))]);
    }
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        if (store_->setpoint_check[static_cast<std::size_t>(half)] == device::Check::failed)
            failed.append(half_name(half));
    }
    const int read = static_cast<int>(cells_.size());
    progress_.say(command_.plain ? QStringLiteral("Прочитано: %1").arg(read)
                                 : QStringLiteral("Прочитано: %1, проверено: %2").arg(read).arg(verified));
    if (failed.isEmpty())
        return exit_done;
    progress_.warn(QStringLiteral("Не проверено:\n") + failed.join(u'\n'));
    return exit_failed;
}

// Writes the files when the read went well, or when asked to keep what came; returns the
// exit status with a failed write in it.
int ReadRun::write_files(int status)
{
    if (status != exit_done && !command_.keep_failed) {
        progress_.warn(QStringLiteral("Файлы не записаны: --keep-failed запишет и то, что не проверено"));
        return status;
    }
    const bool any_read = std::any_of(store_->rom_loaded.begin(), store_->rom_loaded.end(),
                              [](std::uint8_t loaded) { return loaded != 0; })
        || store_->setpoint_loaded[0] != 0 || store_->setpoint_loaded[1] != 0;
    if (!any_read) {
        progress_.warn(QStringLiteral("Файлы не записаны: ничего не считано"));
        return status;
    }
    if (const QString fault = write_all(); !fault.isEmpty()) {
        progress_.warn(fault + QStringLiteral("\nНичего не записано."));
        return status == exit_done ? exit_failed : status;
    }
    if (!files_.image.isEmpty())
        progress_.say(QStringLiteral("Записаны образ %1 и отчёт %2").arg(files_.image, files_.report));
    if (!files_.banks.empty())
        progress_.say(QStringLiteral("Записаны файлы банков в %1").arg(command_.bank_dir));
    return status;
}

// Writes every file, or none; why not, or an empty text.
QString ReadRun::write_all()
{
    // Since the start, another may have made one of the files.
    if (const QString refused = refused_files(); !refused.isEmpty())
        return refused;
    // The bank folder is made for the files, and goes again with them when they cannot be written.
    const bool make_bank_dir = !command_.bank_dir.isEmpty() && !QFileInfo::exists(command_.bank_dir);
    if (make_bank_dir)
        QDir().mkdir(command_.bank_dir);
    image::ReportContext context;
    context.wall_now = QDateTime::currentDateTime();
    context.clock_now = steady_now();
    context.verified_setting = !command_.plain;
    const image::FileStatus written = write_read_files(files_, *store_, context);
    if (written.ok())
        return {};
    if (make_bank_dir)
        QDir().rmdir(command_.bank_dir);
    return QStringLiteral("Не удаётся записать файл \"%1\".\n%2").arg(written.file_name, written.reason);
}
