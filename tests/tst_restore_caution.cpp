// What a restore from a saved image says before it writes: the question for a
// block of zeros or one its read report says was never read, and the note of
// the confirmation dialog; and the report found beside the image, or not.
#include "image/restore_caution.h"

#include "image/image_record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using image::ImageReport;
using image::ReadState;
using Words = std::array<std::uint16_t, device::setpoint_words>;

namespace {

const Words zeros{};
const Words machine_words{
    01750, 0764, 017500, 0144, 062, 0310, 01000, 0177777, 0, 012, 0454, 023420, 0377, 04000, 0100000, 052525};
// The high half as an image holds it when only the low half was read.
const Words low_half_only{01750, 0764, 017500, 0144, 062, 0310, 01000, 0177777, 0, 0, 0, 0, 0, 0, 0, 0};

ImageReport report_of(ReadState low, ReadState high)
{
    ImageReport found{ImageReport::Found::found, {}};
    found.report.setpoints = {low, high};
    return found;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

Q_DECLARE_METATYPE(ImageReport)
Q_DECLARE_METATYPE(Words)

class tst_restore_caution : public QObject {
    Q_OBJECT
private slots:
    void caution_data();
    void caution();
    void the_report_beside_the_image();
};

void tst_restore_caution::caution_data()
{
    QTest::addColumn<Words>("words");
    QTest::addColumn<ImageReport>("report");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("note");
    const QString no_report = QStringLiteral(
        "Отчёта о чтении рядом с образом нет: неизвестно, был ли блок уставок считан с платы.");
    const QString both_verified = QStringLiteral(
        "По отчёту о чтении блок уставок 173000-173016 — проверен, 173020-173036 — проверен.");
    const QString replaced_by_them = QStringLiteral("\nЗаписав их, вы замените ими уставки станка.");
    const QString replaced_by_zeros = QStringLiteral("\nЗаписав их, вы замените уставки станка нулями.");
    QTest::newRow("the board's words, verified")
        << machine_words << report_of(ReadState::verified, ReadState::verified) << QString() << QString()
        << both_verified;
    QTest::newRow("the board's words, no report: unknown")
        << machine_words << ImageReport{} << QString() << QString() << no_report;
    QTest::newRow("read plain: no question")
        << machine_words << report_of(ReadState::read, ReadState::read) << QString() << QString()
        << QStringLiteral(
               "По отчёту о чтении блок уставок 173000-173016 — считан без проверки, 173020-173036 — "
               "считан без проверки.");
    QTest::newRow("zeros, no report")
        << zeros << ImageReport{}
        << QStringLiteral("Все слова блока уставок в образе — нули.\n") + no_report + replaced_by_zeros
        << QStringLiteral("Записать нули") << no_report;
    QTest::newRow("zeros, never read")
        << zeros << report_of(ReadState::not_read, ReadState::not_read)
        << QStringLiteral(
               "Все слова блока уставок в образе — нули.\n"
               "По отчёту о чтении в образе не слова платы: блок уставок 173000-173016 — не считан, "
               "173020-173036 — не считан.")
            + replaced_by_zeros
        << QStringLiteral("Записать нули")
        << QStringLiteral(
               "По отчёту о чтении блок уставок 173000-173016 — не считан, 173020-173036 — не считан.");
    // A block of zeros the board proved is still asked about: zeros are what an unread block holds.
    QTest::newRow("zeros, verified") << zeros << report_of(ReadState::verified, ReadState::verified)
                                     << QStringLiteral("Все слова блока уставок в образе — нули.")
            + replaced_by_zeros << QStringLiteral("Записать нули")
                                     << both_verified;
    QTest::newRow("the high half never read")
        << low_half_only << report_of(ReadState::verified, ReadState::not_read)
        << QStringLiteral(
               "По отчёту о чтении в образе не слова платы: блок уставок 173020-173036 — не считан.")
            + replaced_by_them
        << QStringLiteral("Записать всё равно")
        << QStringLiteral(
               "По отчёту о чтении блок уставок 173000-173016 — проверен, 173020-173036 — не считан.");
    QTest::newRow("a half cut short, a half failed")
        << machine_words << report_of(ReadState::cut_short, ReadState::failed)
        << QStringLiteral("По отчёту о чтении в образе не слова платы: блок уставок 173000-173016 — чтение "
                          "прервано, 173020-173036 — не прошёл проверку.")
            + replaced_by_them
        << QStringLiteral("Записать всё равно")
        << QStringLiteral(
               "По отчёту о чтении блок уставок 173000-173016 — чтение прервано, 173020-173036 — не "
               "прошёл проверку.");
    QTest::newRow("a report of another file")
        << machine_words << ImageReport{ImageReport::Found::other_file, {}} << QString() << QString()
        << QStringLiteral(
               "Отчёт о чтении рядом с образом написан о другом файле: неизвестно, был ли блок уставок "
               "считан с платы.");
}

void tst_restore_caution::caution()
{
    QFETCH(Words, words);
    QFETCH(ImageReport, report);
    QFETCH(QString, warning);
    QFETCH(QString, button);
    QFETCH(QString, note);
    const image::RestoreCaution caution = image::restore_caution(words, report);
    QCOMPARE(caution.warning, warning);
    QCOMPARE(caution.write_button, button);
    QCOMPARE(caution.note, note);
}

// Found when it names this file's CRC, or names none; another file's report and a text that is
// no report are told apart from a missing one.
void tst_restore_caution::the_report_beside_the_image()
{
    QTemporaryDir dir;
    const QString image_path = dir.filePath(QStringLiteral("konfig1.bin"));
    const QByteArray bytes("123456789");
    write(image_path, bytes);
    QCOMPARE(image::report_beside(image_path, bytes).found, ImageReport::Found::none);

    image::ReadReport report;
    report.image_name = QStringLiteral("konfig1.bin");
    report.setpoints = {ReadState::verified, ReadState::not_read};
    report.image_crc = image::crc16_umts(image::byte_span(bytes));
    write(image_path + QStringLiteral(".txt"), image::format_read_report(report).toUtf8());
    ImageReport found = image::report_beside(image_path, bytes);
    QCOMPARE(found.found, ImageReport::Found::found);
    QCOMPARE(found.report.setpoints[1], ReadState::not_read);

    QCOMPARE(
        image::report_beside(image_path, QByteArray("another image")).found, ImageReport::Found::other_file);

    report.image_crc.reset();
    write(image_path + QStringLiteral(".txt"), image::format_read_report(report).toUtf8());
    QCOMPARE(image::report_beside(image_path, QByteArray("another image")).found, ImageReport::Found::found);

    write(image_path + QStringLiteral(".txt"), QByteArray("notes of the day\n"));
    QCOMPARE(image::report_beside(image_path, bytes).found, ImageReport::Found::unreadable);
    QFile::remove(image_path + QStringLiteral(".txt"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("konfig1.bin.txt")));
    QCOMPARE(image::report_beside(image_path, bytes).found, ImageReport::Found::unreadable);
}

QTEST_GUILESS_MAIN(tst_restore_caution)
#include "tst_restore_caution.moc"
