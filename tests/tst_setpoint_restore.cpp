// Restoring the setpoint block: the real engine and restore against the
// simulated board paced at 9600 baud, in simulated time, in all three console
// dialects, with its output at once or in a USB adapter's 16 ms bursts. What is
// typed after the operator's answer is checked byte for byte, the board's block
// word for word, and the journal line by line.
#include "file_size_limit.h"
#include "odt/restore_journal.h"
#include "odt/setpoint_restore.h"
#include "odt/transfer_engine.h"
#include "sim/rom_source.h"
#include "tst_odt_board.h"
#include "typed_link.h"
#include "virtual_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using odt_test::ViewRecorder;

namespace {

// Five words that differ from the synthetic board's block, spread over both halves.
odt::SetpointWords wanted_words(const sim::BoardContents &contents)
{
    // Word k lies at octal 173000 + 2k, so indexes 1, 4, 7, 9 and 15 are 173002, 173010, 173016,
    // 173022 and 173036. The values cover a plain number, zero, a single digit and six digits with
    // the top bit set.
    odt::SetpointWords words = contents.setpoints;
    words[1] = 01234;
    words[4] = 0;
    words[7] = 0177776;
    words[9] = 7;
    words[15] = 0100000;
    return words;
}

// What the restore should type for them: each word opened by address, its
// digits, the CR that deposits it and opens the next.
QByteArray five_deposits()
{
    // The first carriage return comes before any address; after that one return both ends a word
    // and precedes the next address. Values go without leading zeros. The literals are split
    // because a \x escape takes in every hex digit that follows, so "\x8D173002" would not be one
    // byte and an address.
    return "\x8D"
           "173002/1234"
           "\x8D"
           "173010/0"
           "\x8D"
           "173016/177776"
           "\x8D"
           "173022/7"
           "\x8D"
           "173036/100000"
           "\x8D";
}

struct RestoreRecorder : odt::RestoreView {
    // Stays empty until the restore asks, so a test can tell "never asked" from "asked with no
    // changes".
    std::optional<odt::RestoreRows> asked;
    QStringList statuses;
    QStringList failures;
    void ask_to_write(const odt::RestoreRows &rows) override { asked = rows; }
    void show_status(const QString &text) override { statuses.append(text); }
    void show_failure(const QString &text) override { failures.append(text); }
};

// Given to the restore as its clock, so the journal's heading can be compared as fixed text.
QDateTime fixed_time()
{
    return QDateTime(QDate(2026, 12, 16), QTime(12, 30, 0));
}

struct RestoreRig {
    // The board gets a copy, so this keeps the block as it was before a restore and serves as the
    // reference for what was on the board.
    sim::BoardContents contents = sim::synthetic_contents(0);
    std::unique_ptr<sim::BoardDriver> board;
    std::unique_ptr<virtual_line::Line> line;
    std::unique_ptr<TypedLink> link;
    ViewRecorder view;
    RestoreRecorder restore_view;
    device::DeviceStore store;
    std::unique_ptr<odt::TransferEngine> engine;
    std::unique_ptr<odt::SetpointRestore> restore;
    QTemporaryDir folder;

    RestoreRig(sim::Dialect dialect, int latency_ms, const sim::FaultOptions &faults = {})
    {
        sim::BoardOptions options;
        options.contents = contents;
        options.dialect = dialect;
        options.faults = faults;
        board = std::make_unique<sim::BoardDriver>(options);
        // Lets the board finish starting up and throws its output away before the line exists, so
        // the engine does not take the start-up text for an answer.
        board->run_until_idle(1'000'000'000);
        board->take_output();
        line = std::make_unique<virtual_line::Line>(*board, latency_ms);
        link = std::make_unique<TypedLink>(*line);
        engine = std::make_unique<odt::TransferEngine>(*link, view, store);
        engine->select_configuration(0);
        restore = std::make_unique<odt::SetpointRestore>(*engine, store, restore_view, fixed_time);
    }

    QString journal() const { return folder.filePath(QStringLiteral("konfig1.bin.restore.log")); }
    QString start(const odt::SetpointWords &wanted)
    {
        return restore->start(
            {wanted, journal(), QStringLiteral("konfig1.bin"), QStringLiteral("/dev/ttyUSB0")});
    }
    // Ticks as the window's poll driver does: the restore after every tick of the engine.
    bool run_to(odt::SetpointRestore::Phase phase)
    {
        return virtual_line::run_until(*engine, *line, [&] {
            restore->tick();
            return restore->phase() == phase && engine->idle() && !line->waiting();
        });
    }
    std::uint16_t board_word(int k)
    {
        std::uint16_t value = 0;
        board->machine().board().read_word(static_cast<std::uint16_t>(device::setpoint_base + 2 * k), value);
        return value;
    }
    odt::SetpointWords board_words()
    {
        odt::SetpointWords words{};
        for (int k = 0; k < device::setpoint_words; ++k)
            words[k] = board_word(k);
        return words;
    }
    QString journal_text() const
    {
        QFile file(journal());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

Q_DECLARE_METATYPE(sim::Dialect)
Q_DECLARE_METATYPE(sim::FaultOptions)

class tst_setpoint_restore : public QObject {
    Q_OBJECT
private slots:
    void deposit_plans_data();
    void deposit_plans();
    void restore_in_every_dialect_data();
    void restore_in_every_dialect();
    void cancel_types_nothing();
    void a_board_that_goes_silent_after_the_third_word();
    void line_faults_in_the_middle_of_a_word_data();
    void line_faults_in_the_middle_of_a_word();
    void cut_short_in_the_middle_of_a_word_data();
    void cut_short_in_the_middle_of_a_word();
    void nothing_to_write();
    void refused_while_a_read_runs();
    void a_journal_that_cannot_be_written_is_told();
    void a_journal_keeps_its_records_when_one_fails_data();
    void a_journal_keeps_its_records_when_one_fails();
};

void tst_setpoint_restore::deposit_plans_data()
{
    QTest::addColumn<odt::SetpointWords>("before");
    QTest::addColumn<odt::SetpointWords>("wanted");
    QTest::addColumn<std::vector<int>>("words");
    const odt::SetpointWords zero{};
    odt::SetpointWords one = zero;
    one[0] = 0177777;
    odt::SetpointWords last = zero;
    last[15] = 1;
    odt::SetpointWords fives{};
    fives.fill(5);
    odt::SetpointWords to_zero = fives;
    to_zero[3] = 0;
    odt::SetpointWords two = one;
    two[15] = 1;
    QTest::newRow("nothing changes") << zero << zero << std::vector<int>{};
    QTest::newRow("first word") << zero << one << std::vector<int>{0};
    QTest::newRow("last word") << zero << last << std::vector<int>{15};
    QTest::newRow("a word to zero, the others kept") << fives << to_zero << std::vector<int>{3};
    QTest::newRow("two words") << zero << two << std::vector<int>{0, 15};
}

// From the console's prompt, a memory step for each word that changes, in address order.
void tst_setpoint_restore::deposit_plans()
{
    QFETCH(odt::SetpointWords, before);
    QFETCH(odt::SetpointWords, wanted);
    QFETCH(std::vector<int>, words);
    const odt::DepositPlan plan = odt::plan_deposits(before, wanted);
    QCOMPARE(plan.words, words);
    odt::ConsoleSteps steps;
    if (!words.empty())
        steps.push_back(odt::prompt_step());
    for (const int k : words)
        steps.push_back(odt::memory_step(device::setpoint_address(k), wanted[k]));
    QVERIFY(plan.steps == steps);
}

void tst_setpoint_restore::restore_in_every_dialect_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    QTest::addColumn<int>("latency_ms");
    for (const auto &[name, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}}) {
        QTest::addRow("%s", name) << dialect << 0;
        QTest::addRow("%s, USB adapter", name) << dialect << 16;
    }
}

// Only the five words that differ are typed; the board then holds the wanted
// block, the read-back proves it, and the journal has the words before and after.
void tst_setpoint_restore::restore_in_every_dialect()
{
    QFETCH(sim::Dialect, dialect);
    QFETCH(int, latency_ms);
    RestoreRig rig(dialect, latency_ms);
    const odt::SetpointWords wanted = wanted_words(rig.contents);
    QCOMPARE(rig.start(wanted), QString());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::asking));
    QVERIFY(rig.restore_view.asked);
    int changed = 0;
    for (int k = 0; k < device::setpoint_words; ++k) {
        const odt::RestoreRow &row = (*rig.restore_view.asked)[k];
        QCOMPARE(row.address, std::uint16_t(0173000 + 2 * k));
        QCOMPARE(row.on_board, rig.contents.setpoints[k]);
        QCOMPARE(row.wanted, wanted[k]);
        changed += row.changed() ? 1 : 0;
    }
    QCOMPARE(changed, 5);
    QCOMPARE(rig.board_words(), rig.contents.setpoints);

    const qsizetype before_answer = rig.link->typed.size();
    rig.restore->answer(true);
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));
    const QByteArray typed = rig.link->typed.mid(before_answer);
    QCOMPARE(typed.left(five_deposits().size()), five_deposits());
    // After the deposits only the read-back, which opens no setpoint word.
    const QByteArray read_back = typed.mid(five_deposits().size());
    QVERIFY(read_back.startsWith("\x8D"
                                 "200/"));
    QVERIFY(!read_back.contains("\x8D"
                                "173"));
    QCOMPARE(rig.board_words(), wanted);
    QCOMPARE(odt::setpoint_words(rig.store), wanted);
    QCOMPARE(rig.restore_view.statuses, QStringList{QStringLiteral("Блок уставок записан и проверен")});
    QCOMPARE(rig.restore_view.failures, QStringList());
    QCOMPARE(rig.board->overruns(), 0u);

    const QString journal = rig.journal_text();
    QVERIFY(
        journal.startsWith(QStringLiteral("2026-12-16 12:30:00  порт /dev/ttyUSB0  источник konfig1.bin\n")));
    QVERIFY(journal.contains(QStringLiteral("173002  000764  001234  001234  *\n")));
    QVERIFY(journal.contains(QStringLiteral("173000  001750  001750  001750\n")));
    QVERIFY(journal.contains(QStringLiteral("173036  %1  100000  100000  *\n")
                                 .arg(rig.contents.setpoints[15], 6, 8, QLatin1Char('0'))));
    QVERIFY(journal.contains(QStringLiteral("набрано слов: 5 (173002 173010 173016 173022 173036)\n")));
    QVERIFY(journal.contains(QStringLiteral("итог: блок уставок записан и проверен\n")));
}

void tst_setpoint_restore::cancel_types_nothing()
{
    RestoreRig rig(sim::Dialect::rom055, 0);
    QCOMPARE(rig.start(wanted_words(rig.contents)), QString());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::asking));
    const qsizetype before_answer = rig.link->typed.size();
    rig.restore->answer(false);
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));
    QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.board->idle(); }));
    QCOMPARE(rig.link->typed.size(), before_answer);
    QCOMPARE(rig.board_words(), rig.contents.setpoints);
    QCOMPARE(rig.restore_view.statuses, QStringList{QStringLiteral("Запись блока уставок отменена.")});
    QVERIFY(!QFile::exists(rig.journal()));
}

// The board stops answering when the third word is deposited and comes back a
// second later: the deposits end with the time-out, the read-back shows the
// three words written and the two not, and the journal names the three.
void tst_setpoint_restore::a_board_that_goes_silent_after_the_third_word()
{
    sim::FaultOptions faults;
    faults.mute_at_setpoint_write = 3;
    faults.mute_ns = 1'000'000'000;
    RestoreRig rig(sim::Dialect::rom055, 0, faults);
    const odt::SetpointWords wanted = wanted_words(rig.contents);
    QCOMPARE(rig.start(wanted), QString());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::asking));
    rig.restore->answer(true);
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));

    QVERIFY(rig.view.boxes.contains(QStringLiteral("Нет данных от МС1201.|Ошибка")));
    odt::SetpointWords three = rig.contents.setpoints;
    three[1] = wanted[1];
    three[4] = wanted[4];
    three[7] = wanted[7];
    QCOMPARE(rig.board_words(), three);
    QCOMPARE(odt::setpoint_words(rig.store), three);
    QCOMPARE(rig.restore_view.failures.size(), 1);
    const QString failure = rig.restore_view.failures[0];
    QVERIFY2(failure.startsWith(QStringLiteral("Запись прервана: плата не ответила. Набрано слов: 3.\n")),
        qPrintable(failure));
    QVERIFY(failure.contains(QStringLiteral("173022: нужно 000007, считано %1")
                                 .arg(rig.contents.setpoints[9], 6, 8, QLatin1Char('0'))));
    QVERIFY(failure.contains(QStringLiteral("173036: нужно 100000")));
    QVERIFY(!failure.contains(QStringLiteral("173016:")));
    const QString journal = rig.journal_text();
    QVERIFY(journal.contains(QStringLiteral("набрано слов: 3 (173002 173010 173016)\n")));
    QVERIFY(journal.contains(
        QStringLiteral("итог: запись прервана: плата не ответила; после записи отличаются слова: ")));
}

void tst_setpoint_restore::line_faults_in_the_middle_of_a_word_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    QTest::addColumn<sim::FaultOptions>("faults");
    QTest::addColumn<bool>("completes");
    // The third word, 173016, is typed "173016/177776": its third digit is the fault's key.
    sim::FaultOptions lost;
    lost.keys = {{"173016/", 1, 3, std::nullopt}};
    sim::FaultOptions changed;
    changed.keys = {{"173016/", 1, 3, '3'}};
    sim::FaultOptions silent_briefly;
    silent_briefly.keys = {{"173016/", 1, 3, std::nullopt, true}};
    silent_briefly.mute_ns = 400'000'000;
    sim::FaultOptions silent_a_second = silent_briefly;
    silent_a_second.mute_ns = 1'000'000'000;
    sim::FaultOptions silent_for_good = silent_briefly;
    silent_for_good.mute_ns = 0;
    for (const auto &[tag, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}}) {
        QTest::addRow("%s, a digit lost", tag) << dialect << lost << true;
        QTest::addRow("%s, a digit changed", tag) << dialect << changed << true;
        // Back before the word's third attempt: it is typed then.
        QTest::addRow("%s, silent for 0.4 s", tag) << dialect << silent_briefly << true;
        QTest::addRow("%s, silent for a second", tag) << dialect << silent_a_second << false;
        QTest::addRow("%s, silent for good", tag) << dialect << silent_for_good << false;
    }
}

// A digit lost or changed is typed again and the restore completes, as it does
// when the board is silent for less than the word's three attempts. A board
// that stays silent in the middle of the word's digits gets no CR that could
// close them: every word ends as it was or as wanted, never a third value, and
// the word that was being typed is cleaned up once the board answers again.
void tst_setpoint_restore::line_faults_in_the_middle_of_a_word()
{
    QFETCH(sim::Dialect, dialect);
    QFETCH(sim::FaultOptions, faults);
    QFETCH(bool, completes);
    RestoreRig rig(dialect, 0, faults);
    const odt::SetpointWords wanted = wanted_words(rig.contents);
    QCOMPARE(rig.start(wanted), QString());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::asking));
    rig.restore->answer(true);
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));

    const odt::SetpointWords board = rig.board_words();
    for (int k = 0; k < device::setpoint_words; ++k)
        QVERIFY2(
            board[k] == rig.contents.setpoints[k] || board[k] == wanted[k], qPrintable(QString::number(k)));
    if (completes) {
        QCOMPARE(board, wanted);
        QCOMPARE(rig.restore_view.statuses, QStringList{QStringLiteral("Блок уставок записан и проверен")});
        QCOMPARE(rig.restore_view.failures, QStringList());
        return;
    }
    QCOMPARE(board[4], wanted[4]); // the second word, written before the silence
    QCOMPARE(board[7], rig.contents.setpoints[7]); // the word that was being typed
    QCOMPARE(rig.restore_view.failures.size(), 1);
    QVERIFY(rig.view.boxes.contains(QStringLiteral("Нет данных от МС1201.|Ошибка")));
    if (faults.mute_ns == 0)
        return;
    // Once the board answers again, the next read cleans the word up and finds it as it was.
    rig.view.boxes.clear();
    QCOMPARE(rig.engine->start_setpoint_read(device::SetpointHalf::low, true), QString());
    QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.engine->idle(); }));
    QCOMPARE(rig.store.setpoint_check[0], device::Check::verified);
    QCOMPARE(rig.board_words(), board);
    QCOMPARE(rig.view.boxes, QStringList());
}

void tst_setpoint_restore::cut_short_in_the_middle_of_a_word_data()
{
    QTest::addColumn<sim::Dialect>("dialect");
    QTest::addColumn<bool>("cancel"); // else the port is lost
    for (const auto &[tag, dialect] : {std::pair{"055", sim::Dialect::rom055},
             std::pair{"279", sim::Dialect::rom279}, std::pair{"LSI-11", sim::Dialect::lsi11}}) {
        QTest::addRow("%s, Прервать", tag) << dialect << true;
        QTest::addRow("%s, port lost", tag) << dialect << false;
    }
}

// The deposits end after "173016/17" of "173016/177776": "Прервать" puts the
// console back at its prompt before anything else, so that a CR typed by the
// operator then deposits nothing; a lost port leaves that owed, and the next
// read types it first. Either way the word keeps its old value.
void tst_setpoint_restore::cut_short_in_the_middle_of_a_word()
{
    QFETCH(sim::Dialect, dialect);
    QFETCH(bool, cancel);
    RestoreRig rig(dialect, 0);
    const std::uint16_t old_word = rig.board_word(7);
    QCOMPARE(rig.engine->start_deposits({odt::prompt_step(), odt::memory_step(0173016, 0177776)}), QString());
    QVERIFY(virtual_line::run_until(
        *rig.engine, *rig.line, [&] { return rig.link->typed.endsWith("173016/17"); }));
    if (cancel) {
        rig.engine->cancel();
        QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.engine->idle(); }));
        QVERIFY(!rig.engine->deposited().complete);
        rig.link->write_byte(0x8D);
        QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.board->idle(); }));
    } else {
        rig.engine->line_lost();
        QVERIFY(rig.engine->idle());
        QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return !rig.engine->draining(); }));
        QCOMPARE(rig.engine->start_setpoint_read(device::SetpointHalf::low, true), QString());
        QVERIFY(virtual_line::run_until(*rig.engine, *rig.line, [&] { return rig.engine->idle(); }));
        QCOMPARE(rig.store.setpoint_check[0], device::Check::verified);
        QCOMPARE(rig.store.setpoint_word(7), old_word);
    }
    QCOMPARE(rig.board_word(7), old_word);
    QCOMPARE(rig.board_words(), rig.contents.setpoints);
}

void tst_setpoint_restore::nothing_to_write()
{
    RestoreRig rig(sim::Dialect::rom279, 0);
    QCOMPARE(rig.start(rig.contents.setpoints), QString());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));
    QVERIFY(!rig.restore_view.asked);
    QCOMPARE(rig.restore_view.statuses,
        QStringList{QStringLiteral("На плате уже эти значения уставок: записывать нечего.")});
}

// A read under way refuses a restore; a restore under way is seen by the window, which refuses reads.
void tst_setpoint_restore::refused_while_a_read_runs()
{
    RestoreRig rig(sim::Dialect::rom055, 0);
    rig.engine->start_setpoint_read(device::SetpointHalf::low);
    QCOMPARE(rig.start(wanted_words(rig.contents)),
        QStringLiteral("Идёт чтение: запись в плату возможна после его окончания."));
    QVERIFY(!rig.restore->busy());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));
    QCOMPARE(rig.start(wanted_words(rig.contents)), QString());
    QCOMPARE(rig.restore->read_refusal(),
        QStringLiteral("Идёт запись блока уставок: чтение возможно после её окончания."));
}

// The block is written and proven all the same; the operator learns that its record is missing.
void tst_setpoint_restore::a_journal_that_cannot_be_written_is_told()
{
    RestoreRig rig(sim::Dialect::rom055, 0);
    const QString journal = rig.folder.filePath(QStringLiteral("no such folder/konfig1.bin.restore.log"));
    const odt::SetpointWords wanted = wanted_words(rig.contents);
    QCOMPARE(
        rig.restore->start({wanted, journal, QStringLiteral("konfig1.bin"), QStringLiteral("/dev/ttyUSB0")}),
        QString());
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::asking));
    rig.restore->answer(true);
    QVERIFY(rig.run_to(odt::SetpointRestore::Phase::idle));
    QCOMPARE(rig.board_words(), wanted);
    QCOMPARE(rig.restore_view.failures.size(), 1);
    QVERIFY(rig.restore_view.failures[0].startsWith(
        QStringLiteral("Блок уставок записан и проверен.\nЖурнал записи не сохранён: ") + journal));
}

void tst_setpoint_restore::a_journal_keeps_its_records_when_one_fails_data()
{
    QTest::addColumn<int>("limit"); // -1: none; 1: room for the earlier records and 10 bytes
    QTest::addColumn<bool>("folder"); // a folder where the journal goes
    QTest::newRow("no room at all") << 0 << false;
    QTest::newRow("room for the earlier records only") << 1 << false;
    QTest::newRow("a folder of the journal's name") << -1 << true;
}

// A record that cannot be added whole leaves the journal byte for byte as it was, and says why.
void tst_setpoint_restore::a_journal_keeps_its_records_when_one_fails()
{
    QFETCH(int, limit);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("konfig1.bin.restore.log"));
    odt::RestoreRecord record;
    record.when = QDateTime(QDate(2026, 12, 16), QTime(12, 30));
    record.port = QStringLiteral("/dev/ttyUSB0");
    record.source = QStringLiteral("konfig1.bin");
    record.result = QStringLiteral("блок уставок записан и проверен");
    QString reason;
    if (folder)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("konfig1.bin.restore.log")));
    else
        QVERIFY2(odt::append_restore_record(journal, record, &reason), qPrintable(reason));
    QFile earlier(journal);
    const QByteArray before = earlier.open(QIODevice::ReadOnly) ? earlier.readAll() : QByteArray("/");
    const auto room = static_cast<rlim_t>(limit == 1 ? before.size() + 10 : limit);

    const auto append = [&] {
        QString why;
        return odt::append_restore_record(journal, record, &why) ? 1 : why.isEmpty() ? 2 : 0;
    };
    QCOMPARE(limit < 0 ? append() : run_with_file_limit(room, append), 0);
    QFile after(journal);
    QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray("/"), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{QStringLiteral("konfig1.bin.restore.log")});
}

QTEST_MAIN(tst_setpoint_restore)
#include "tst_setpoint_restore.moc"
