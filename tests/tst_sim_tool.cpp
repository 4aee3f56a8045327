// ms1201-sim as a user starts it: a port to open, the board behind it, a clean
// end on SIGTERM; and as a user gets it wrong.
#include "pseudo_terminal.h"
#include "tst_sim_fixtures.h"

#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace fixtures;

namespace {

// The macro is a string literal joined at compile time, so the tests run the program of this build
// and not one found on the PATH.
const QString program = QStringLiteral(VELESTRA_BUILD_DIR "/ms1201-sim");

// Sends `keys` and collects the answer until it ends with `tail` or 3 seconds have passed. It
// returns what came in either case, so the caller's comparison decides. With empty `keys` it only
// listens.
QByteArray talk(QSerialPort &port, const std::string &keys, const QByteArray &tail)
{
    port.write(keys.data(), static_cast<qint64>(keys.size()));
    QByteArray got;
    QDeadlineTimer deadline(3000);
    while (!got.endsWith(tail) && !deadline.hasExpired()) {
        // Short waits let the loop look at the deadline again. No event loop runs here, so this
        // call also moves the bytes that write() has queued.
        port.waitForReadyRead(50);
        got += port.readAll();
    }
    return got;
}

} // namespace

class TestSimTool : public QObject {
    Q_OBJECT

private slots:
    void serves_a_link_and_stops_on_sigterm()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        QProcess sim;
        sim.start(program,
            {"--unpaced", "--config", "13", "--link", link, "--setpoints", "1,2,177777", "--dialect", "279"});
        QVERIFY(sim.waitForStarted());
        // The first line on standard output is the path of the pseudo-terminal. The link is
        // examined only after that line has come, and has to be in place by then.
        QVERIFY(sim.waitForReadyRead(3000));
        const QString path = QString::fromUtf8(sim.readLine()).trimmed();
        QVERIFY(path.startsWith("/dev/"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);

        QSerialPort port;
        // Opened by the link and not by `path`, which shows that a host can use the link as its
        // port name.
        port.setPortName(link);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // Drops whatever the board sent before the first command, so `answer` starts with replies
        // to the keys below.
        port.clear();
        const QByteArray answer
            = talk(port, r1_cmd(0173000) + r4_cmd(0173020) + dump_prog(), " 000230\r\n\x0F@");
        // The two addresses are octal 20 apart, which is 16 bytes or eight words. The three
        // setpoints given come low byte first, with octal 177777 as FF FF, and the other five
        // words are zero. The length 7 is needed because the literal holds NUL bytes.
        QVERIFY(answer.endsWith(
            QByteArray("P\x01\x00\x02\x00\xFF\xFF", 7) + QByteArray(10, '\0') + " 000230\r\n\x0F@"));
        port.close();

        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit; NormalExit
        // shows that the program caught the signal and ended by itself.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        // exists() follows links and is false for a dangling one too, so isSymLink() is needed to
        // show that the link itself has gone.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        QCOMPARE(sim.readAllStandardError(), QByteArray("ms1201-sim: 0 receiver overruns\n"));
    }

    // Paced behind a 16 ms USB adapter: a host that types on while the console
    // prints loses keys, and the summary counts them.
    void counts_overruns_behind_an_adapter()
    {
        QProcess sim;
        sim.start(program, {"--latency", "16"});
        QVERIFY(sim.waitForStarted());
        QVERIFY(sim.waitForReadyRead(3000));
        const QString path = QString::fromUtf8(sim.readLine()).trimmed();
        QSerialPort port;
        port.setPortName(path);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // The keys wait for the prompt, so that start-up output does not mix with the echoes
        // compared below.
        QVERIFY(talk(port, "", "@").endsWith("@")); // the board switched on
        // Digits at the line's pace are answered as they come; "/" keeps the
        // console printing for 8 character times, "2" waits and "3" overwrites it.
        QCOMPARE(talk(port, "1000", "1000"), QByteArray("1000"));
        // All three keys go out at once. The reply has the echo of "/", six digits, a blank and
        // then "3"; the "2" is missing.
        QCOMPARE(talk(port, "/23", "/000000 3"), QByteArray("/000000 3"));
        port.close();
        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
        // The lost "2" is the one overrun. The four digits sent before it must add none.
        QCOMPARE(sim.readAllStandardError(), QByteArray("ms1201-sim: 1 receiver overruns\n"));
    }

    void help_and_version_data()
    {
        QTest::addColumn<QString>("option");
        // A piece of the output to look for, not the whole of it.
        QTest::addColumn<QString>("says");
        QTest::newRow("--help") << "--help"
                                << "Usage: ms1201-sim [options]";
        QTest::newRow("-h") << "-h"
                            << "--link PATH";
        QTest::newRow("--version") << "--version"
                                   << "ms1201-sim 1.3.1\n";
    }
    void help_and_version()
    {
        QFETCH(QString, option);
        QFETCH(QString, says);
        QProcess sim;
        sim.start(program, {option});
        // waitForFinished() also covers the start, and the output stays readable after the process
        // has ended.
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(QString::fromUtf8(sim.readAllStandardOutput()).contains(says));
        QVERIFY(sim.readAllStandardError().isEmpty());
    }

    // Bad command lines and bad ROM sources: exit 2 and a word of the reason. Only a fault of the
    // command line brings the hint to --help; none prints the whole usage.
    void refuses_bad_options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // True where the message must point to --help, false where it must not.
        QTest::addColumn<bool>("hint");
        QVERIFY(dir_.isValid());
        const QString fifo = dir_.filePath("fifo");
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
        // tool has to look at the file type first, or the wait for its end runs out.
        QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // mkpath() makes every part of the path a folder, so chip00.bin is a folder with the name
        // of a chip file.
        QDir(dir_.path()).mkpath("folder_chip/chip00.bin");
        QDir(dir_.path()).mkpath("short_chip");
        QFile chip(dir_.filePath("short_chip/chip03.bin"));
        QVERIFY(chip.open(QIODevice::WriteOnly) && chip.write(QByteArray(100, '\xFF')) == 100);
        chip.close();

        QTest::newRow("config 0") << QStringList{"--config", "0"} << "bad value '0' for --config" << true;
        QTest::newRow("config 23") << QStringList{"--config", "23"} << "'23'" << true;
        QTest::newRow("config abc") << QStringList{"--config", "abc"} << "'abc'" << true;
        QTest::newRow("dialect") << QStringList{"--dialect", "11"} << "--dialect" << true;
        QTest::newRow("flip above 1") << QStringList{"--flip", "2"} << "--flip" << true;
        QTest::newRow("latency 0") << QStringList{"--latency", "0"} << "bad value '0' for --latency" << true;
        QTest::newRow("fault run 0") << QStringList{"--fault-run", "0"} << "--fault-run" << true;
        // Chips are numbered 0 to 15, so 16 is the first number past the end.
        QTest::newRow("fault chip 16") << QStringList{"--fault-chip", "16"} << "--fault-chip" << true;
        // 8 is not an octal digit. The next row has valid digits but one value more than the
        // block's 16 words.
        QTest::newRow("setpoint not octal") << QStringList{"--setpoints", "8"} << "--setpoints" << true;
        QTest::newRow("17 setpoints")
            << QStringList{"--setpoints", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"} << "--setpoints" << true;
        QTest::newRow("unknown") << QStringList{"--fast"} << "unknown option --fast" << true;
        QTest::newRow("missing value") << QStringList{"--link"} << "missing value for --link" << true;
        // From here on the command line is well formed and the source it names is at fault, so the
        // hint is false.
        QTest::newRow("missing image") << QStringList{"--image", "/nonexistent/image.bin"}
                                       << "/nonexistent/image.bin: No such file or directory" << false;
        QTest::newRow("image a folder") << QStringList{"--image", dir_.path()} << "is a folder" << false;
        QTest::newRow("image /dev/zero")
            << QStringList{"--image", "/dev/zero"} << "not a regular file" << false;
        QTest::newRow("image a FIFO") << QStringList{"--image", fifo} << "fifo: not a regular file" << false;
        QTest::newRow("missing ROM folder")
            << QStringList{"--rom-dir", "/no/such/dir"} << "/no/such/dir: No such file or directory" << false;
        QTest::newRow("ROM folder a file")
            << QStringList{"--rom-dir", "/dev/null"} << "Not a directory" << false;
        QTest::newRow("a folder for a chip")
            << QStringList{"--rom-dir", dir_.filePath("folder_chip")} << "chip00.bin: is a folder" << false;
        QTest::newRow("a short chip") << QStringList{"--rom-dir", dir_.filePath("short_chip")}
                                      << "chip03.bin: 100 bytes, a chip has 8192" << false;
    }
    void refuses_bad_options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QFETCH(bool, hint);
        QProcess sim;
        sim.start(program, args);
        QVERIFY(sim.waitForFinished(3000));
        // Status 2 is for bad options and ROM sources; a refused link or a lost serial line gives
        // 1.
        QCOMPARE(sim.exitCode(), 2);
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.startsWith("ms1201-sim: ") && err.contains(says), qPrintable(err));
        QCOMPARE(err.contains("--help"), hint);
        QVERIFY(!err.contains("Usage"));
    }

    // Only a link to a pseudo-terminal, as a killed run leaves behind, is ever replaced; whatever
    // else stands at the path stays as it was.
    void link_replaces_only_a_stale_link_data()
    {
        // The body compares this string with fixed names to set up the path. A new row with an
        // unknown name would leave nothing there.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a link to a file") << "link to a file" << false;
        QTest::newRow("a stale link to a pseudo-terminal") << "stale link" << true;
    }
    void link_replaces_only_a_stale_link()
    {
        QFETCH(QString, existing);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        const QString users = dir.filePath("users.txt");
        // The marker text stands at the link's own path in the "file" case and in users.txt in the
        // others; the last check reads it back.
        QFile file(existing == "file" ? link : users);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep me") == 7);
        file.close();
        if (existing == "folder")
            QVERIFY(QDir(dir.path()).mkdir("board"));
        if (existing == "link to a file")
            QVERIFY(QFile::link(users, link));
        if (existing == "stale link")
            QVERIFY(QFile::link("/dev/pts/99999", link));

        QProcess sim;
        sim.start(program, {"--link", link});
        QVERIFY(sim.waitForStarted());
        // A run that replaces the link goes on serving until it is told to stop. One that refuses
        // ends by itself, so it gets no terminate().
        if (replaced) {
            QVERIFY(sim.waitForReadyRead(3000));
            const QString path = QString::fromUtf8(sim.readLine()).trimmed();
            QCOMPARE(QFileInfo(link).symLinkTarget(), path);
            sim.terminate();
            QVERIFY(sim.waitForFinished(3000));
            QCOMPARE(sim.exitCode(), 0);
            QVERIFY(!QFileInfo(link).isSymLink());
        } else {
            QVERIFY(sim.waitForFinished(3000));
            QCOMPARE(sim.exitCode(), 1);
            QVERIFY(sim.readAllStandardError().contains("left as it is"));
            // These two show that the thing at the path is still of the same kind. A plain file
            // gives false for both and is covered by the content check below.
            QCOMPARE(QFileInfo(link).isDir(), existing == "folder");
            QCOMPARE(QFileInfo(link).isSymLink(), existing == "link to a file");
        }
        // For a link to a file, this also shows that nothing was written through the link.
        QCOMPARE(read_file(existing == "file" ? link : users), QByteArray("keep me"));
    }

    // A serial line that hangs up ends the run with a message, instead of spinning on reads of
    // nothing for ever.
    void device_hang_up_ends_the_run()
    {
        PseudoTerminal line;
        QVERIFY(line.ok());
        QProcess sim;
        sim.start(program, {"--device", line.slave_path()});
        QVERIFY(sim.waitForStarted());
        // Still running after this pause, the program has not failed at its start, so the exit
        // below can be put down to the hang-up.
        QTest::qWait(300);
        QCOMPARE(sim.state(), QProcess::Running);
        // With the master end closed, the program's slave end is hung up and no more data can
        // come.
        line.close_master();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 1);
        const QByteArray err = sim.readAllStandardError();
        // The message must name the device; the reason after the colon is left open.
        QVERIFY2(err.startsWith("ms1201-sim: " + line.slave_path().toUtf8() + ": "), err.constData());
    }

private:
    // A file that cannot be opened gives an empty array, which differs from the marker text and so
    // fails the comparison.
    static QByteArray read_file(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A member and not a local, because the rows built in refuses_bad_options_data() hold paths
    // into it that must still exist when each row runs.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestSimTool)
#include "tst_sim_tool.moc"
