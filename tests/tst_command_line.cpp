// velestra's command line: what the window starts with, and what the program does before any
// window exists (--help, --version, a wrong option) without a display.
#include "app/command_line.h"

#include <QProcess>
#include <QTest>

using Verdict = app::CommandLineVerdict;

class tst_command_line : public QObject {
    Q_OBJECT
private slots:
    void reads_the_options_data();
    void reads_the_options();
    void program_answers_without_a_display_data();
    void program_answers_without_a_display();
};

void tst_command_line::reads_the_options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("bank_file");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<bool>("sim");
    QTest::addColumn<int>("config");
    const QStringList none;
    QTest::newRow("nothing") << none << int(Verdict::run) << "" << false << none << false << 1;
    QTest::newRow("-f first") << QStringList{"-f"} << int(Verdict::run) << "" << true << none << false << 1;
    QTest::newRow("-f last") << QStringList{"--sim", "-f"} << int(Verdict::run) << "" << true << none << true
                             << 1;
    QTest::newRow("ports in order") << QStringList{"--port", "/dev/b", "--port=/dev/a"} << int(Verdict::run)
                                    << "" << false << QStringList{"/dev/b", "/dev/a"} << false << 1;
    QTest::newRow("--sim-config 22") << QStringList{"--sim-config", "22"} << int(Verdict::run) << "" << false
                                     << none << true << 22;
    QTest::newRow("a word, not an option") << QStringList{"-f", "x"} << int(Verdict::refuse)
                                           << "Unexpected argument 'x'" << true << none << false << 1;
    QTest::newRow("a word after the options") << QStringList{"--sim", "--", "--port"} << int(Verdict::refuse)
                                              << "'--port'" << false << none << true << 1;
    QTest::newRow("--help") << QStringList{"-f", "--help"} << int(Verdict::show_help)
                            << "Usage: velestra [options]" << true << none << false << 1;
    QTest::newRow("-h") << QStringList{"-h"} << int(Verdict::show_help) << "--sim-config N" << false << none
                        << false << 1;
    QTest::newRow("--version") << QStringList{"--version"} << int(Verdict::show_version) << "velestra 1.4.0\n"
                               << false << none << false << 1;
    // Refused by main(); the window, were it started, would go on without what is wrong.
    QTest::newRow("--sim-config 23") << QStringList{"--sim", "--sim-config", "23"} << int(Verdict::refuse)
                                     << "not '23'" << false << none << true << 1;
    QTest::newRow("--sim-config 0") << QStringList{"--sim-config", "0"} << int(Verdict::refuse) << "not '0'"
                                    << false << none << false << 1;
    QTest::newRow("--sim-config abc") << QStringList{"--sim-config", "abc"} << int(Verdict::refuse)
                                      << "not 'abc'" << false << none << false << 1;
    QTest::newRow("--sim-config, a blank before")
        << QStringList{"--sim-config", " 13"} << int(Verdict::refuse) << "not ' 13'" << false << none << false
        << 1;
    QTest::newRow("--sim-config, a blank after") << QStringList{"--sim-config=13 "} << int(Verdict::refuse)
                                                 << "not '13 '" << false << none << false << 1;
    QTest::newRow("--sim-config, a sign") << QStringList{"--sim-config", "+13"} << int(Verdict::refuse)
                                          << "not '+13'" << false << none << false << 1;
    QTest::newRow("--sim-config alone") << QStringList{"--sim-config"} << int(Verdict::refuse)
                                        << "'--sim-config'" << false << none << false << 1;
    QTest::newRow("unknown option") << QStringList{"-f", "--fast"} << int(Verdict::refuse) << "'fast'" << true
                                    << none << false << 1;
    QTest::newRow("-F") << QStringList{"-F"} << int(Verdict::refuse) << "'F'" << false << none << false << 1;
    QTest::newRow("--port without a path")
        << QStringList{"--port"} << int(Verdict::refuse) << "'--port'" << false << none << false << 1;
}

void tst_command_line::reads_the_options()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, says);
    QFETCH(bool, bank_file);
    QFETCH(QStringList, ports);
    QFETCH(bool, sim);
    QFETCH(int, config);
    const Verdict verdict = app::read_command_line(args);
    QCOMPARE(int(verdict.action), action);
    QVERIFY2(verdict.text.contains(says), qPrintable(verdict.text));
    QCOMPARE(verdict.options.bank_file, bank_file);
    QCOMPARE(verdict.options.ports, ports);
    QCOMPARE(verdict.options.sim, sim);
    QCOMPARE(verdict.options.sim_config, config);
}

void tst_command_line::program_answers_without_a_display_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: velestra [options]"
                            << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "velestra 1.4.0\n"
                               << "";
    QTest::newRow("--sim-config 23") << QStringList{"--sim-config", "23"} << 2 << ""
                                     << "velestra: --sim-config takes a configuration from 1 to 22, not '23'";
    QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << ""
                                    << "velestra: Unknown option 'fast'.";
    QTest::newRow("a stray argument") << QStringList{"--sim", "board"} << 2 << ""
                                      << "velestra: Unexpected argument 'board'.";
}

// With no display at all: a program that made its QApplication first would abort here.
void tst_command_line::program_answers_without_a_display()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess velestra;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    velestra.setProcessEnvironment(environment);
    velestra.start(QStringLiteral(VELESTRA_BUILD_DIR "/velestra"), args);
    QVERIFY(velestra.waitForFinished(10000));
    QCOMPARE(velestra.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velestra.exitCode(), code);
    const QString got_out = QString::fromUtf8(velestra.readAllStandardOutput());
    const QString got_err = QString::fromUtf8(velestra.readAllStandardError());
    QVERIFY2(out.isEmpty() ? got_out.isEmpty() : got_out.contains(out), qPrintable(got_out));
    QVERIFY2(err.isEmpty() ? got_err.isEmpty() : got_err.contains(err), qPrintable(got_err));
    QCOMPARE(got_err.contains(QStringLiteral("Try 'velestra --help'")), code == 2);
}

QTEST_GUILESS_MAIN(tst_command_line)
#include "tst_command_line.moc"
