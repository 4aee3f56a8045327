// ms1201-sim as a user starts it: a port to open, the board behind it, a clean
// end on SIGTERM; and as a user gets it wrong.
#include "pseudo_terminal.h"
#include "tst_sim_fixtures.h"

#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace fixtures;

namespace {

// The path is joined from the build directory macro at compile time, so the tests run the binary
// of this build and not whatever the PATH would find.
const QString program = QStringLiteral(VELESTRA_BUILD_DIR "/ms1201-sim");

// Sends the keys in one write, then gathers output until it ends with the tail or three seconds
// are over. On a timeout it returns what has come so far, so the caller's comparison fails and can
// show it. The tail has to be the last thing printed before the console falls quiet, as it is
// matched only at the end of what was read. With empty keys it only listens.
QByteArray talk(QSerialPort &port, const std::string &keys, const QByteArray &tail)
{
    port.write(keys.data(), static_cast<qint64>(keys.size()));
    QByteArray got;
    QDeadlineTimer deadline(3000);
    while (!got.endsWith(tail) && !deadline.hasExpired()) {
        // No event loop runs here, so this wait is also what moves the written keys out. Short
        // slices of 50 ms let the loop look at the tail and the deadline again.
        port.waitForReadyRead(50);
        got += port.readAll();
    }
    return got;
}

// Starts the simulator and returns the line it printed: the port to open.
QString start_sim(QProcess &sim, const QStringList &args)
{
    // An empty string stands for a failed start or for silence, and the callers' check of the
    // prefix then fails. The caller owns the process: should a check end the test early, the
    // destructor of QProcess kills the simulator.
    sim.start(program, args);
    if (!sim.waitForStarted() || !sim.waitForReadyRead(3000))
        return {};
    // The line break has to go, as the rest is used unchanged as a port name, a link target or a
    // URL.
    return QString::fromUtf8(sim.readLine()).trimmed();
}

// The same contract as for the serial port: one write, then reading until the tail or the
// deadline, with partial output returned on a timeout.
QByteArray talk(QTcpSocket &socket, const QByteArray &keys, const QByteArray &tail)
{
    socket.write(keys);
    QByteArray got;
    QDeadlineTimer deadline(3000);
    while (!got.endsWith(tail) && !deadline.hasExpired()) {
        socket.waitForReadyRead(50);
        got += socket.readAll();
    }
    return got;
}

bool connect_to(QTcpSocket &socket, const QString &name)
{
    const QUrl url(name);
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    return socket.waitForConnected(3000);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Each test starts its own simulator and watches it from outside: its output, exit code,
// link and port. A failed check returns from the slot at once, so cleaning up rests on the
// destructors of the local objects.
class TestSimTool : public QObject {
    Q_OBJECT

private slots:
    // Whichever signal ends it (a terminal window that closes sends SIGHUP), the simulator ends
    // cleanly and takes its link with it.
    void ends_cleanly_on_each_signal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void ends_cleanly_on_each_signal()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        QProcess sim;
        // Waiting for the printed line puts the signal after the start-up. The link is checked
        // next without a further wait, so it has to exist by the time the line is printed.
        QVERIFY(start_sim(sim, {"--link", link}).startsWith("/dev/"));
        QVERIFY(QFileInfo(link).isSymLink());
        // QProcess::terminate() could send only SIGTERM, hence the direct call.
        QCOMPARE(::kill(static_cast<pid_t>(sim.processId()), signal), 0);
        QVERIFY(sim.waitForFinished(3000));
        // A signal left to its default action would end the process as CrashExit. The exit code
        // means something only after a normal exit, so this check comes first.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        // exists() would follow the link and report a dangling one as absent; isSymLink() looks at
        // the link itself, so a link left behind is noticed.
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // A second simulator leaves the link of a running one alone, and the first goes on serving it.
    void a_held_link_is_refused()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        QProcess first;
        const QString path = start_sim(first, {"--unpaced", "--link", link});
        QVERIFY(path.startsWith("/dev/"));
        QProcess second;
        // Started directly, as this run is expected to end with an error and not to print a port.
        second.start(program, {"--link", link});
        QVERIFY(second.waitForFinished(3000));
        // Exit code 1 is for a refusal at run time; faults of the command line or the ROM source
        // give 2, as refuses_bad_options() checks.
        QCOMPARE(second.exitCode(), 1);
        const QByteArray err = second.readAllStandardError();
        QVERIFY2(
            err.contains("the link of a running simulator") && err.contains(path.toUtf8()), err.constData());
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);

        QSerialPort port;
        // Opening by the link and not by the device path shows that the link still leads to the
        // first simulator.
        port.setPortName(link);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        // Drops output that is already waiting, such as the power-up message, as the next
        // comparison is exact.
        port.clear();
        QCOMPARE(talk(port, "1000/", "000000 "), QByteArray("1000/000000 "));
        port.close();
        first.terminate();
        QVERIFY(first.waitForFinished(3000));
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // Asked for, a ROM folder without chip files is a board of erased chips.
    void an_empty_rom_folder_on_request()
    {
        QTemporaryDir dir;
        QProcess sim;
        // Without --erased-chips such a folder is refused with "no chip file", see the last row of
        // refuses_bad_options_data().
        const QString path = start_sim(sim, {"--unpaced", "--rom-dir", dir.path(), "--erased-chips"});
        QVERIFY(path.startsWith("/dev/"));
        QSerialPort port;
        port.setPortName(path);
        QVERIFY(port.open(QIODevice::ReadWrite));
        port.clear();
        // An erased chip reads as 0xFF in every byte, so a word is 0xFFFF, octal 177777. Only the
        // end is compared, because a late power-up message may stand in front.
        QVERIFY(talk(port, "60000/", "177777 ").endsWith("60000/177777 "));
        port.close();
        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
    }

    // The faults as options: a lost page digit, and a line break over the erased upper half of a
    // chip in the first of two dumps of it.
    void faults_from_the_command_line()
    {
        QProcess sim;
        // The key fault is given as text, occurrence and count: after the first "177772/" one key
        // is lost. The byte fault is an offset and a count, 64 bytes from 0, and --fault-run
        // limits it to the first dump.
        const QString path = start_sim(sim,
            {"--unpaced", "--erase-upper-halves", "--lose-key", "177772/:1:1", "--zero-bytes", "0:64",
                "--fault-run", "1"});
        QSerialPort port;
        port.setPortName(path);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.clear();
        // After the power-up message, if it came after the clear().
        QVERIFY(talk(port, cr + "177772/5" + cr + "177772/", "177772/000000 ")
                    .endsWith("\r\n@177772/000000 \r\n@177772/000000 "));
        const QByteArray halt(" 000230\r\n@");
        // The two addresses are octal 010000 apart, which is 4096 bytes: 64 zeros from the fault
        // and 4032 bytes of 0xFF make up that length between the P and the halt message.
        const QByteArray first = talk(port, r1_cmd(070000) + r4_cmd(0100000) + dump_prog(), halt);
        QVERIFY(first.endsWith("P" + QByteArray(64, '\0') + QByteArray(4032, '\xFF') + halt));
        // The same range again on the same simulator. This is the second run, so the fault no
        // longer applies and all 4096 bytes are 0xFF.
        const QByteArray second = talk(port, r1_cmd(070000) + r4_cmd(0100000) + restart_cmd(), halt);
        QVERIFY(second.endsWith("P" + QByteArray(4096, '\xFF') + halt));
        port.close();
        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
    }

    // On a TCP port: one client at a time, a second turned away; the next client finds the board
    // as the last one left it.
    void serves_a_tcp_port()
    {
        QProcess sim;
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The number
        // chosen is known only from the printed line.
        const QString name = start_sim(sim, {"--tcp", "0", "--unpaced"});
        QVERIFY2(name.startsWith("tcp://127.0.0.1:"), qPrintable(name));
        QTcpSocket first;
        QVERIFY(connect_to(first, name));
        // Unpaced, the board is switched on when the first client comes: its power-up message first.
        QCOMPARE(talk(first, "1000/5\r1000/", "000005 "),
            QByteArray(" 000000\r\n@1000/000000 5\r\n@1000/000005 "));

        QTcpSocket second;
        QVERIFY(connect_to(second, name)); // the system takes it; the simulator closes it at once
        // The close may have been noticed already, and waitForDisconnected() returns false on an
        // unconnected socket, so the state is tested first.
        QVERIFY(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(3000));
        // The first client still gets its answer after the second was turned away. The carriage
        // return also closes the open address, which leaves the console at its prompt for the
        // third client.
        QCOMPARE(talk(first, "\r", "@"), QByteArray("\r\n@"));
        first.abort();

        QTcpSocket third;
        QVERIFY(connect_to(third, name));
        // The exact match shows that no power-up message came before the answer: the board was not
        // switched on again, and the 5 stored by the first client is still there.
        QCOMPARE(talk(third, "1000/", "000005 "), QByteArray("1000/000005 "));
        third.abort();
        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
    }

    void serves_a_link_and_stops_on_sigterm()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("board");
        QProcess sim;
        sim.start(program,
            {"--unpaced", "--config", "13", "--link", link, "--setpoints", "1,2,177777", "--dialect", "279"});
        QVERIFY(sim.waitForStarted());
        QVERIFY(sim.waitForReadyRead(3000));
        const QString path = QString::fromUtf8(sim.readLine()).trimmed();
        QVERIFY(path.startsWith("/dev/"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);

        QSerialPort port;
        port.setPortName(link);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.clear();
        const QByteArray answer
            = talk(port, r1_cmd(0173000) + r4_cmd(0173020) + dump_prog(), " 000230\r\n\x0F@");
        // Octal 0173000 to 0173020 is 16 bytes, or eight words, each low byte first: 1 is 01 00, 2
        // is 02 00 and 177777 is FF FF. The five words without a setpoint give the ten zeros. The
        // length 7 is spelled out because the literal holds zero bytes, at which a plain
        // conversion would stop. With this dialect a byte 0x0F stands before the prompt.
        QVERIFY(answer.endsWith(
            QByteArray("P\x01\x00\x02\x00\xFF\xFF", 7) + QByteArray(10, '\0') + " 000230\r\n\x0F@"));
        port.close();

        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        // Two checks, as exists() follows a link and would miss a dangling one.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        // The comparison is exact, so the summary has to appear even with a count of zero, and
        // nothing else may be on the error output.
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
        // Only listens, until the prompt ends the power-up output. Keys sent earlier would meet a
        // console that is still printing and could add overruns of their own.
        QVERIFY(talk(port, "", "@").endsWith("@")); // the board switched on
        // Digits at the line's pace are answered as they come; "/" keeps the
        // console printing for 8 character times, "2" waits and "3" overwrites it.
        QCOMPARE(talk(port, "1000", "1000"), QByteArray("1000"));
        // The three keys have to go out in one write, so that "2" and "3" arrive during the
        // printing. The missing "2" in the answer is the one overrun that the summary reports
        // below.
        QCOMPARE(talk(port, "/23", "/000000 3"), QByteArray("/000000 3"));
        port.close();
        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
        QCOMPARE(sim.readAllStandardError(), QByteArray("ms1201-sim: 1 receiver overruns\n"));
    }

    void help_and_version_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("says");
        QTest::newRow("--help") << "--help"
                                << "Usage: ms1201-sim [options]";
        // Looks for another part of the usage than the row above, so the two rows cover both its
        // heading and its list of options.
        QTest::newRow("-h") << "-h"
                            << "--link PATH";
        // The version is written out here and has to change together with that of the program.
        QTest::newRow("--version") << "--version"
                                   << "ms1201-sim 1.4.0\n";
    }
    void help_and_version()
    {
        QFETCH(QString, option);
        QFETCH(QString, says);
        QProcess sim;
        sim.start(program, {option});
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(QString::fromUtf8(sim.readAllStandardOutput()).contains(says));
        // Help that was asked for belongs on the standard output, where it can be piped; the error
        // output stays empty.
        QVERIFY(sim.readAllStandardError().isEmpty());
    }

    // Every option of the usage, with the name of its value, has its entry in the manual page.
    void manual_lists_every_option()
    {
        QProcess sim;
        sim.start(program, {"--help"});
        QVERIFY(sim.waitForFinished(3000));
        const QStringList usage = QString::fromUtf8(sim.readAllStandardOutput()).split('\n');
        QFile page(QStringLiteral(VELESTRA_SOURCE_DIR "/dist/man/ms1201-sim.1"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QStringList manual = QString::fromUtf8(page.readAll()).split('\n');
        // Matches an indented line with an optional short form, a long option and an optional
        // value name in capitals, then two blanks or the end of the line. "  --link PATH" gives
        // "--link" and "PATH". Continued descriptions do not fit the pattern and are passed over.
        const QRegularExpression option_line(
            QStringLiteral("^  (?:-\\w, )?(--[a-z-]+)(?: ([A-Z][^ ]*))?(?:  |$)"));
        int options = 0;
        for (const QString &line : usage) {
            const QRegularExpressionMatch match = option_line.match(line);
            if (!match.hasMatch())
                continue;
            ++options;
            QString name = match.captured(1);
            // Builds the text as the page source has it, with each hyphen escaped: --link with
            // PATH becomes \-\-link " PATH". The blank sits inside the quotes because the man
            // macros join their arguments without one.
            const QString entry = name.replace('-', QStringLiteral("\\-"))
                + (match.captured(2).isEmpty() ? QString() : " \" " + match.captured(2) + '"');
            // The prefix .B also admits macros such as .BI and .BR. Matching at the end of the
            // line keeps a longer option, or one with a different value name, from passing as the
            // entry, and still allows a short form in front.
            const bool listed = std::any_of(manual.begin(), manual.end(),
                [&](const QString &m) { return m.startsWith(".B") && m.endsWith(entry); });
            QVERIFY2(listed, qPrintable(line));
        }
        // Were the usage empty or its layout changed, the loop would check nothing and the test
        // would pass; this prevents that.
        QVERIFY(options > 0);
    }

    // Bad command lines and bad ROM sources: exit 2 and a word of the reason. Only a fault of the
    // command line brings the hint to --help; none prints the whole usage.
    void refuses_bad_options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("hint");
        QVERIFY(dir_.isValid());
        const QString fifo = dir_.filePath("fifo");
        // mkfifo() fails if the path exists, so a FIFO already there is accepted.
        QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Makes a folder that bears the name of a chip file, for the row "a folder for a chip".
        QDir(dir_.path()).mkpath("folder_chip/chip00.bin");
        QDir(dir_.path()).mkpath("short_chip");
        QFile chip(dir_.filePath("short_chip/chip03.bin"));
        QVERIFY(chip.open(QIODevice::WriteOnly) && chip.write(QByteArray(100, '\xFF')) == 100);
        // Closing writes out the buffered bytes, so the simulator sees the full 100.
        chip.close();

        QTest::newRow("config 0") << QStringList{"--config", "0"} << "bad value '0' for --config" << true;
        QTest::newRow("config 23") << QStringList{"--config", "23"} << "'23'" << true;
        QTest::newRow("config abc") << QStringList{"--config", "abc"} << "'abc'" << true;
        QTest::newRow("dialect") << QStringList{"--dialect", "11"} << "--dialect" << true;
        QTest::newRow("flip above 1") << QStringList{"--flip", "2"} << "--flip" << true;
        QTest::newRow("latency 0") << QStringList{"--latency", "0"} << "bad value '0' for --latency" << true;
        QTest::newRow("fault run 0") << QStringList{"--fault-run", "0"} << "--fault-run" << true;
        QTest::newRow("fault chip 16") << QStringList{"--fault-chip", "16"} << "--fault-chip" << true;
        QTest::newRow("setpoint not octal") << QStringList{"--setpoints", "8"} << "--setpoints" << true;
        // Each value is valid by itself, so only their number can be the reason for the refusal.
        QTest::newRow("17 setpoints")
            << QStringList{"--setpoints", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"} << "--setpoints" << true;
        QTest::newRow("lose-key without a count")
            << QStringList{"--lose-key", "177772/:1"} << "--lose-key" << true;
        QTest::newRow("lose-key without a text") << QStringList{"--lose-key", ":1:1"} << "--lose-key" << true;
        QTest::newRow("lose-key, occurrence 0")
            << QStringList{"--lose-key", "R1/:0:1"} << "--lose-key" << true;
        QTest::newRow("mute-at-key, nth 0")
            << QStringList{"--mute-at-key", "173012/:1:0"} << "--mute-at-key" << true;
        QTest::newRow("change-key to two characters")
            << QStringList{"--change-key", "R1/:1:1:ab"} << "bad value 'R1/:1:1:ab'" << true;
        // 400 exceeds a byte whether it is read as octal (256) or as decimal.
        QTest::newRow("change-key beyond a byte")
            << QStringList{"--change-key", "R1/:1:1:400"} << "--change-key" << true;
        QTest::newRow("zero-bytes without a count")
            << QStringList{"--zero-bytes", "4096"} << "--zero-bytes" << true;
        QTest::newRow("double-bytes, none")
            << QStringList{"--double-bytes", "0:0"} << "--double-bytes" << true;
        // One above 65535, the highest port a 16-bit number can hold.
        QTest::newRow("tcp port too high") << QStringList{"--tcp", "65536"} << "--tcp" << true;
        QTest::newRow("config twice")
            << QStringList{"--config", "1", "--config", "13"} << "--config given more than once" << true;
        // Neither a.img nor chips is created by this test: the conflict has to be reported as a
        // fault of the command line, not as a missing file.
        QTest::newRow("image and rom-dir") << QStringList{"--image", "a.img", "--rom-dir", "chips"}
                                           << "--rom-dir and --image cannot be given together" << true;
        QTest::newRow("image and synthetic") << QStringList{"--synthetic", "--image", "a.img"}
                                             << "--image and --synthetic cannot be given together" << true;
        QTest::newRow("tcp and device") << QStringList{"--tcp", "0", "--device", "/dev/ttyS0"}
                                        << "--device and --tcp cannot be given together" << true;
        QTest::newRow("tcp and link") << QStringList{"--link", "board", "--tcp", "0"}
                                      << "--link and --tcp cannot be given together" << true;
        QTest::newRow("tcp-delay alone")
            << QStringList{"--tcp-delay", "20"} << "--tcp-delay needs --tcp" << true;
        QTest::newRow("unknown") << QStringList{"--fast"} << "unknown option --fast" << true;
        QTest::newRow("missing value") << QStringList{"--link"} << "missing value for --link" << true;
        // From here on the command line is well formed and the source itself is bad, so no hint is
        // expected.
        QTest::newRow("missing image") << QStringList{"--image", "/nonexistent/image.bin"}
                                       << "/nonexistent/image.bin: No such file or directory" << false;
        QTest::newRow("image a folder") << QStringList{"--image", dir_.path()} << "is a folder" << false;
        // This device never reaches an end of file, so it has to be refused by its type and not
        // read to the end.
        QTest::newRow("image /dev/zero")
            << QStringList{"--image", "/dev/zero"} << "not a regular file" << false;
        // Opening a FIFO for reading normally blocks until a writer comes, and none does here; a
        // simulator that tried would run into the time limit of the test.
        QTest::newRow("image a FIFO") << QStringList{"--image", fifo} << "fifo: not a regular file" << false;
        QTest::newRow("missing ROM folder")
            << QStringList{"--rom-dir", "/no/such/dir"} << "/no/such/dir: No such file or directory" << false;
        QTest::newRow("ROM folder a file")
            << QStringList{"--rom-dir", "/dev/null"} << "Not a directory" << false;
        QTest::newRow("a folder for a chip")
            << QStringList{"--rom-dir", dir_.filePath("folder_chip")} << "chip00.bin: is a folder" << false;
        QTest::newRow("a short chip") << QStringList{"--rom-dir", dir_.filePath("short_chip")}
                                      << "chip03.bin: 100 bytes, a chip has 8192" << false;
        QDir(dir_.path()).mkpath("no_chips");
        QTest::newRow("a ROM folder without chips")
            << QStringList{"--rom-dir", dir_.filePath("no_chips")} << "no_chips: no chip file" << false;
    }
    void refuses_bad_options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QFETCH(bool, hint);
        QProcess sim;
        sim.start(program, args);
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 2);
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.startsWith("ms1201-sim: ") && err.contains(says), qPrintable(err));
        // Checks both directions: the hint has to be there for a fault of the command line and has
        // to be absent for a bad source.
        QCOMPARE(err.contains("--help"), hint);
        QVERIFY(!err.contains("Usage"));
    }

    // Only a link to a pseudo-terminal, as a killed run leaves behind, is ever replaced; whatever
    // else stands at the path stays as it was.
    void link_replaces_only_a_stale_link_data()
    {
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
        // The text to be preserved lies at the link path itself in the row "file" and in users.txt
        // otherwise, where the row "link to a file" points. The last check of the test reads it
        // from the same place.
        QFile file(existing == "file" ? link : users);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep me") == 7);
        file.close();
        if (existing == "folder")
            QVERIFY(QDir(dir.path()).mkdir("board"));
        if (existing == "link to a file")
            QVERIFY(QFile::link(users, link));
        // QFile::link() does not need an existing target. The high number stands for a terminal
        // that is gone, so the link dangles as after a killed run.
        if (existing == "stale link")
            QVERIFY(QFile::link("/dev/pts/99999", link));

        QProcess sim;
        sim.start(program, {"--link", link});
        QVERIFY(sim.waitForStarted());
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
            // Besides the exit code, the kind of the entry has to be unchanged: a folder is still
            // a folder and a link still a link.
            QCOMPARE(QFileInfo(link).isDir(), existing == "folder");
            QCOMPARE(QFileInfo(link).isSymLink(), existing == "link to a file");
        }
        // For a link to a file this reads the target, so it would also notice if the simulator had
        // written through the link.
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
        // Gives the simulator time to open the line. The check after it shows that a quiet line
        // does not end the run, so the later exit can be put down to the hang-up.
        QTest::qWait(300);
        QCOMPARE(sim.state(), QProcess::Running);
        // With its master side closed, the terminal the simulator holds is hung up, and its reads
        // bring no more data.
        line.close_master();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 1);
        const QByteArray err = sim.readAllStandardError();
        QVERIFY2(err.startsWith("ms1201-sim: " + line.slave_path().toUtf8() + ": "), err.constData());
    }

private:
    // A file that cannot be opened reads as empty, which differs from the expected text, so a
    // deleted file fails the comparison too.
    static QByteArray read_file(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A member and not a local, as the rows of refuses_bad_options_data() hold paths into it that
    // are used after that function has returned. The folder is removed together with the test
    // object.
    QTemporaryDir dir_;
};

// Defines main() with a QCoreApplication, so the tests need no display. The moc file is included
// below because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestSimTool)
#include "tst_sim_tool.moc"
