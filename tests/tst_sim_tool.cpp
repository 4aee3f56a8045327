// ms1201-sim as a user starts it: a port to open, the board behind it, a clean
// end on SIGTERM.
#include "tst_sim_fixtures.h"

#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace fixtures;

namespace {

const QString program = QStringLiteral(VELESTRA_BUILD_DIR "/ms1201-sim");

QByteArray talk(QSerialPort &port, const std::string &keys, const QByteArray &tail)
{
    port.write(keys.data(), static_cast<qint64>(keys.size()));
    QByteArray got;
    QDeadlineTimer deadline(3000);
    while (!got.endsWith(tail) && !deadline.hasExpired()) {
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
        QVERIFY(answer.endsWith(
            QByteArray("P\x01\x00\x02\x00\xFF\xFF", 7) + QByteArray(10, '\0') + " 000230\r\n\x0F@"));
        port.close();

        sim.terminate();
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    void refuses_bad_options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("config 0") << QStringList{"--config", "0"};
        QTest::newRow("config 23") << QStringList{"--config", "23"};
        QTest::newRow("dialect") << QStringList{"--dialect", "11"};
        QTest::newRow("flip above 1") << QStringList{"--flip", "2"};
        QTest::newRow("setpoint not octal") << QStringList{"--setpoints", "8"};
        QTest::newRow("17 setpoints") << QStringList{"--setpoints", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"};
        QTest::newRow("missing image") << QStringList{"--image", "/nonexistent/image.bin"};
        QTest::newRow("unknown") << QStringList{"--fast"};
        QTest::newRow("missing value") << QStringList{"--link"};
    }
    void refuses_bad_options()
    {
        QFETCH(QStringList, args);
        QProcess sim;
        sim.start(program, args);
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().startsWith("ms1201-sim: "));
    }
};

QTEST_GUILESS_MAIN(TestSimTool)
#include "tst_sim_tool.moc"
