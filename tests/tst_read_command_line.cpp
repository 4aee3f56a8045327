// velestra-read's command line as a user gets it wrong: each mistake is refused with status 2
// and named, before any port is opened; files that would be replaced are refused the same way
// unless --force is given. Its help and version.
#include "device/mem_map.h"
#include "image/file_names.h"
#include "image/read_report.h"
#include "read_tool.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace read_tool;

namespace {

// A port that no system has: a command line that gets past the checks stops at it, with status 3.
const QString no_port = QStringLiteral("/dev/velestra-no-such-port");

// The start of a good command line for one chip. It names no output, so a row adds its own `-o` or
// `--bank-dir`, or leaves it out on purpose.
QStringList read_one(const QStringList &more)
{
    return QStringList{"--port", no_port, "--config", "13", "--chip", "3"} + more;
}

} // namespace

// Both tests share `dir_`, which lives as long as the test object and is removed with it. Qt Test
// pairs a test with its table by name, so `bad_command_lines_data` fills the rows before
// `bad_command_lines` runs once for each.
class tst_read_command_line : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Gives the name only and creates nothing, so it also serves for files that must not exist.
    QString path(const QString &name) const { return dir_.filePath(name); }
    // A file of `name` in the temporary folder, made for the row that needs it.
    QString existing(const QString &name) const
    {
        QFile file(path(name));
        // The size written is checked too, since a row whose file was not made would test
        // something else. A failure here ends the whole program, because QVERIFY cannot return
        // from a function that has a value to return.
        if (!file.open(QIODevice::WriteOnly) || file.write("old") != 3)
            qFatal("cannot make %s", qPrintable(path(name)));
        return path(name);
    }

private slots:
    void bad_command_lines_data();
    void bad_command_lines();
    void help_and_version_data();
    void help_and_version();
};

// The table is filled once, before the first row runs, so the files made along the way are there
// for every row. A new row must therefore not count on a name that another row has made, and
// `image.bin` must stay absent.
void tst_read_command_line::bad_command_lines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QString image = path("image.bin");
    const QStringList port{"--port", no_port};
    const QStringList config{"--config", "13"};
    const QStringList out{"-o", image};

    // Here the configuration and the output are missing as well; the port is the one to be named.
    QTest::newRow("nothing") << QStringList{} << 2 << "не указан порт";
    QTest::newRow("no port") << config + QStringList{"--all"} + out << 2 << "не указан порт";
    QTest::newRow("no configuration") << port + QStringList{"--all"} + out << 2 << "не указана конфигурация";
    QTest::newRow("nothing to read") << port + config + out << 2 << "нечего читать";
    QTest::newRow("nowhere to write") << port + config + QStringList{"--all"} << 2 << "некуда записать";
    // `read_one` already holds `--chip 3`, so adding `--all` is enough for the clash.
    QTest::newRow("--all and --chip") << read_one({"--all"}) + out << 2 << "--all и --chip вместе";
    // `--bank-dir` is an output good enough for chips, as the bank file rows below use it alone,
    // but not for setpoints.
    QTest::newRow("setpoints without an image")
        << port + config + QStringList{"--setpoints", "--bank-dir", path("banks")} << 2
        << "только в полный образ";
    QTest::newRow("--attempts with --plain")
        << read_one({"--plain", "--attempts", "2"}) + out << 2 << "--attempts и --plain";
    QTest::newRow("unknown option") << read_one({"--fast"}) + out << 2 << "неизвестный параметр «--fast»";
    QTest::newRow("an argument") << read_one({"image.bin"}) << 2 << "лишний аргумент «image.bin»";
    QTest::newRow("a value missing") << port + config + QStringList{"--all", "-o"} << 2
                                     << "у параметра -o нет значения";
    QTest::newRow("a value to a switch") << read_one({"--all=1"}) + out << 2 << "--all не принимает значения";
    // The second `--port` has the same value as the first: repeating the option is the mistake,
    // not disagreeing with itself.
    QTest::newRow("port twice") << read_one(port) + out << 2 << "--port указан дважды";
    // The form with `=` gives the option an empty value, which is a different mistake from `-o` at
    // the end of the line with no value.
    QTest::newRow("empty port") << QStringList{"--port=", "--config", "13", "--all"} + out << 2
                                << "--port ждёт путь к порту";
    QTest::newRow("network port without its port")
        << QStringList{"--port", "tcp://board", "--config", "13", "--all"} + out << 2 << "tcp://УЗЕЛ:ПОРТ";
    // 0 and 23 stand just outside the range 1 to 22. "+5" and " 5" are forms that a lenient
    // integer parser such as QString::toInt accepts, so they hold the option to plain digits.
    for (const char *n : {"0", "23", "+5", " 5", "x"})
        QTest::addRow("configuration '%s'", n) << QStringList{"--port", no_port, "--config", n, "--all"} + out
                                               << 2 << "--config ждёт номер конфигурации от 1 до 22";
    // 17 is within the range, so it passes the check above and is refused for what the
    // configuration holds.
    QTest::newRow("configuration without ROM") << QStringList{"--port", no_port, "--config", "17", "--all"}
            + out << 2 << "в конфигурации 17 нет микросхем";
    for (const char *attempts : {"0", "10"})
        QTest::addRow("%s attempts", attempts)
            << read_one({"--attempts", attempts}) + out << 2 << "--attempts ждёт число чтений от 1 до 9";
    // Page 8 and bank 7 get the same answer as letters: they are wrong as cells whatever the
    // configuration. A well-formed cell that the configuration lacks, such as 3:1 below, gets a
    // message of its own.
    for (const char *chip : {"16", "-1", "3:", "3:8", "7:0", "a:b", "1:2:3"})
        QTest::addRow("chip '%s'", chip) << port + config + QStringList{"--chip", chip} + out << 2
                                         << "--chip ждёт номер микросхемы 0..15 или БАНК:СТРАНИЦА";
    QTest::newRow("chip not in the configuration")
        << QStringList{"--port", no_port, "--config", "16", "--chip", "0"} + out << 2
        << "в конфигурации 16 нет микросхемы 0";
    QTest::newRow("cell not in the configuration")
        << QStringList{"--port", no_port, "--config", "16", "--chip", "3:1"} + out << 2
        << "в конфигурации 16 нет микросхемы ППЗУ в банке 3 на странице 1";

    // The files, before anything is read.
    QTest::newRow("an image there") << read_one({"-o", existing("old.bin")}) << 2
                                    << "old.bin уже есть (--force";
    // The report's name is the image's with `.txt` added. `report.bin` itself is not made, so only
    // the report can cause this refusal.
    existing("report.bin.txt");
    QTest::newRow("its report there")
        << read_one({"-o", path("report.bin")}) << 2 << "report.bin.txt уже есть";
    // The folder has to be made first, since `existing` makes files and not the folders above
    // them.
    QDir(dir_.path()).mkdir("banks");
    // A bank file's name carries the date, so it is asked of the same function and not written
    // out. The tag is chip 3 at bank 5, page 0, the chip that `read_one` asks for.
    const QString bank_file
        = image::proposed_bank_name(config_13, device::cell_tag(3, 5, 0), QDate::currentDate());
    existing("banks/" + bank_file);
    QTest::newRow("a bank file there")
        << read_one({"--bank-dir", path("banks")}) << 2 << bank_file + " уже есть";
    QTest::newRow("image folder missing")
        << read_one({"-o", path("none/image.bin")}) << 2 << "нет каталога " + path("none");
    QTest::newRow("bank folder a file")
        << read_one({"--bank-dir", existing("plain")}) << 2 << "plain — не каталог";
    // The bank folder itself may be missing, as the reader can make it, but the folder above it
    // must be there.
    QTest::newRow("bank folder's parent missing")
        << read_one({"--bank-dir", path("none/banks")}) << 2 << "нет каталога " + path("none");
    // Replaced when asked: the run gets as far as the port.
    QTest::newRow("--force") << read_one({"-o", existing("forced.bin"), "--force"}) << 3
                             << "Нет устройства " + no_port;
}

// Refused with status 2 and the mistake named, nothing on standard output and no file made.
void tst_read_command_line::bad_command_lines()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, says);
    // Taken before the run because the folder already holds the files made for the table. The
    // listing comes sorted by name, so the two can be compared directly.
    const QStringList before = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const ProgramRun r = run_reader(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // Only a mistake in the command line earns the pointer to the help. The `--force` row ends
    // with status 3 at the port and is not held to it.
    if (code == 2)
        QVERIFY2(r.err.endsWith("\nПодробнее: velestra-read --help\n"), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void tst_read_command_line::help_and_version_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("--help") << QStringList{"--help"} << "Использование: velestra-read --port ПОРТ";
    // Without `-h` this line would be refused for its missing port. Help wins over the checks, and
    // an option's name from the help text shows that it was printed.
    QTest::newRow("-h among others") << QStringList{"--all", "-h"} << "--keep-failed";
    // The version is written out here, so it has to change together with the program's.
    QTest::newRow("--version") << QStringList{"--version"} << "velestra-read 1.4.0\n";
}

void tst_read_command_line::help_and_version()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    // The reverse of a refusal: status 0, the text on standard output and nothing on standard
    // error.
    const ProgramRun r = run_reader(args);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
    QCOMPARE(r.err, QString());
}

QTEST_GUILESS_MAIN(tst_read_command_line)
#include "tst_read_command_line.moc"
