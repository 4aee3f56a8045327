#include "odt/setpoint_restore.h"

#include "device/octal_word.h"
#include "odt/transfer_engine.h"

namespace odt {

DepositPlan plan_deposits(const SetpointWords &before, const SetpointWords &wanted)
{
    DepositPlan plan;
    for (int k = 0; k < device::setpoint_words; ++k) {
        if (before[k] == wanted[k])
            continue;
        if (plan.steps.empty())
            plan.steps.push_back(prompt_step());
        plan.words.push_back(k);
        plan.steps.push_back(memory_step(device::setpoint_address(k), wanted[k]));
    }
    return plan;
}

SetpointRestore::SetpointRestore(
    TransferEngine &engine, device::DeviceStore &store, RestoreView &view, Clock clock)
    : engine_(engine)
    , store_(store)
    , view_(view)
    , clock_(std::move(clock))
{
}

QString SetpointRestore::start(const RestoreRequest &request)
{
    if (busy())
        return QStringLiteral("Блок уставок уже записывается.");
    if (!engine_.idle())
        return QStringLiteral("Идёт чтение: запись в плату возможна после его окончания.");
    request_ = request;
    record_ = RestoreRecord{};
    record_.port = request.port;
    record_.source = request.source;
    record_.wanted = request.wanted;
    interruption_.clear();
    return read_half(Phase::reading_before, device::SetpointHalf::low);
}

QString SetpointRestore::read_refusal() const
{
    return busy() ? QStringLiteral("Идёт запись блока уставок: чтение возможно после её окончания.")
                  : QString();
}

// The next step waits, too, while what the board sends after a transfer that
// ended early is dropped.
void SetpointRestore::tick()
{
    if (!engine_.idle() || engine_.draining())
        return;
    switch (phase_) {
    case Phase::reading_before:
    case Phase::reading_after:
        half_read();
        return;
    case Phase::writing:
        written();
        return;
    case Phase::idle:
    case Phase::asking:
        return;
    }
}

// A half whose check is still unchecked when the engine is idle again was cut
// short: the board fell silent, or the port went. Returns the engine's refusal.
QString SetpointRestore::read_half(Phase phase, device::SetpointHalf half)
{
    phase_ = phase;
    half_ = half;
    store_.setpoint_check[static_cast<std::size_t>(half)] = device::Check::unchecked;
    const QString refused = engine_.start_setpoint_read(half, true);
    if (!refused.isEmpty())
        read_failed();
    return refused;
}

void SetpointRestore::half_read()
{
    if (store_.setpoint_check[static_cast<std::size_t>(half_)] != device::Check::verified) {
        read_failed();
        return;
    }
    if (half_ == device::SetpointHalf::low) {
        read_half(phase_, device::SetpointHalf::high);
        return;
    }
    if (phase_ == Phase::reading_before)
        ask();
    else
        compare();
}

void SetpointRestore::read_failed()
{
    if (phase_ == Phase::reading_before) {
        phase_ = Phase::idle;
        view_.show_status(
            QStringLiteral("Блок уставок не прочитан с проверкой: в плату ничего не записано."));
        return;
    }
    finish(QStringLiteral("блок уставок не удалось считать после записи"),
        QStringLiteral("Блок уставок не удалось считать после записи. Считайте его, когда плата ответит."));
}

void SetpointRestore::ask()
{
    record_.before = setpoint_words(store_);
    if (record_.before == record_.wanted) {
        phase_ = Phase::idle;
        view_.show_status(QStringLiteral("На плате уже эти значения уставок: записывать нечего."));
        return;
    }
    phase_ = Phase::asking;
    RestoreRows rows{};
    for (int k = 0; k < device::setpoint_words; ++k)
        rows[k] = {device::setpoint_address(k), record_.before[k], record_.wanted[k]};
    view_.ask_to_write(rows);
}

void SetpointRestore::answer(bool write)
{
    if (phase_ != Phase::asking)
        return;
    if (!write) {
        phase_ = Phase::idle;
        view_.show_status(QStringLiteral("Запись блока уставок отменена."));
        return;
    }
    plan_ = plan_deposits(record_.before, record_.wanted);
    phase_ = Phase::writing;
    const QString refused = engine_.start_deposits(plan_.steps);
    if (!refused.isEmpty()) {
        phase_ = Phase::idle;
        view_.show_failure(refused + QStringLiteral(" В плату ничего не записано."));
    }
}

// A word counts as typed once the CR that deposits it has gone to the board.
void SetpointRestore::written()
{
    const TransferEngine::Deposited &deposited = engine_.deposited();
    for (std::size_t i = 0; i < plan_.words.size(); ++i) {
        if (static_cast<int>(i) + 1 < deposited.steps_closed)
            record_.typed.push_back(plan_.words[i]);
    }
    interruption_ = deposited.complete ? QString() : deposited.reason;
    read_half(Phase::reading_after, device::SetpointHalf::low);
}

void SetpointRestore::compare()
{
    const SetpointWords read = setpoint_words(store_);
    record_.read_back = read;
    QStringList differ;
    for (int k = 0; k < device::setpoint_words; ++k) {
        if (read[k] != record_.wanted[k])
            differ.append(
                QStringLiteral("%1: нужно %2, считано %3")
                    .arg(device::octal_word_text(device::setpoint_address(k)),
                        device::octal_word_text(record_.wanted[k]), device::octal_word_text(read[k])));
    }
    if (differ.isEmpty()) {
        finish(QStringLiteral("блок уставок записан и проверен"), QString());
        return;
    }
    finish(QStringLiteral("после записи отличаются слова: ") + differ.join(QStringLiteral("; ")),
        QStringLiteral("Блок уставок на плате отличается от записанного:\n") + differ.join(u'\n'));
}

// The journal gets every restore that typed or meant to type; a failure to
// write it is told with the outcome.
void SetpointRestore::finish(const QString &result, const QString &failure)
{
    phase_ = Phase::idle;
    record_.when = clock_();
    record_.result = interruption_.isEmpty()
        ? result
        : QStringLiteral("запись прервана: %1; %2").arg(interruption_, result);
    QString reason;
    const QString journal = append_restore_record(request_.journal_path, record_, &reason)
        ? QString()
        : QStringLiteral("\nЖурнал записи не сохранён: %1: %2").arg(request_.journal_path, reason);
    if (failure.isEmpty() && interruption_.isEmpty() && journal.isEmpty()) {
        view_.show_status(QStringLiteral("Блок уставок записан и проверен"));
        return;
    }
    QString text = interruption_.isEmpty() ? QString()
                                           : QStringLiteral("Запись прервана: %1. Набрано слов: %2.\n")
                                                 .arg(interruption_)
                                                 .arg(record_.typed.size());
    text += failure.isEmpty() ? QStringLiteral("Блок уставок записан и проверен.") : failure;
    view_.show_failure(text + journal);
}

} // namespace odt
