// What "cmake --install" puts in place, installed into a temporary prefix, and checked by the
// desktop's own validators: the desktop entry, the AppStream metadata, the manual pages; and the
// operator's guide where the installed program looks for it.
#include "app/help_button.h"

#include "program_run.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stem of the icon, desktop entry and metainfo file names, and also the value expected for Icon,
// so the checks tie that key to the icon files.
const QString app_id = QStringLiteral("ru.velestra.Velestra");

} // namespace

// Qt Test calls the private slots in order of declaration, with initTestCase() first and each
// _data() slot just before its namesake. The tests only read the tree which initTestCase()
// installs.
class tst_install : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void programs_data();
    void programs();
    void icons_data();
    void icons();
    void desktop_entry_names_what_is_installed();
    void validators_accept_the_files_data();
    void validators_accept_the_files();
    void the_guide_is_where_the_program_looks();

private:
    QString installed(const QString &path) const { return prefix_.filePath(path); }

    // Created with the test object and removed with it, so the installed tree lasts for the whole
    // run.
    QTemporaryDir prefix_;
};

void tst_install::initTestCase()
{
    QVERIFY(prefix_.isValid());
    // --prefix overrides the prefix configured in the build directory, which must already be
    // built: --install compiles nothing. A failure here keeps the other tests from running.
    const ProgramRun r = run_program(QStringLiteral("cmake"),
        {QStringLiteral("--install"), QStringLiteral(VELESTRA_BUILD_DIR), QStringLiteral("--prefix"),
            prefix_.path()});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
}

void tst_install::programs_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("velestra") << "velestra";
    QTest::newRow("velestra-image") << "velestra-image";
    QTest::newRow("velestra-read") << "velestra-read";
    QTest::newRow("ms1201-sim") << "ms1201-sim";
}

// Each program is in bin/ and runs from there, its manual page beside it.
void tst_install::programs()
{
    QFETCH(QString, program);
    const QString path = installed(QStringLiteral("bin/") + program);
    // Also false for a missing file, so this covers existence too.
    QVERIFY(QFileInfo(path).isExecutable());
    const ProgramRun r = run_program(path, {QStringLiteral("--version")});
    QCOMPARE(r.code, 0);
    // The match is exact, newline included: "velestra-read 1.4.0\n" for velestra-read. A version
    // bump has to change this literal.
    QCOMPARE(r.out, program + QStringLiteral(" 1.4.0\n"));
    QVERIFY(QFileInfo(installed(QStringLiteral("share/man/man1/%1.1.gz").arg(program))).isFile());
}

void tst_install::icons_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void tst_install::icons()
{
    QFETCH(int, size);
    // The first arg() fills both %1 marks and the second fills %2: size 48 gives
    // share/icons/hicolor/48x48/apps/ru.velestra.Velestra.png.
    const QString png
        = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(app_id));
    QImageReader reader(png);
    // The format is empty when the file is missing or can't be read, so that fails here, before
    // the size is compared.
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(size, size));
    QVERIFY(QFileInfo(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(app_id)))
                .isFile());
}

void tst_install::desktop_entry_names_what_is_installed()
{
    // The desktop entry has the group and key layout of an INI file, so QSettings can read it. A
    // missing key yields an empty string and fails its comparison.
    QSettings entry(
        installed(QStringLiteral("share/applications/%1.desktop").arg(app_id)), QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("velestra"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), app_id);
    QCOMPARE(entry.value(QStringLiteral("Name[ru]")).toString(), QStringLiteral("Велестра"));
    // The simulated board one click away, for practice without a controller.
    QCOMPARE(entry.value(QStringLiteral("Actions")).toString(), QStringLiteral("practice-board"));
    // Groups nest in QSettings: without this, the next lookup would be under "Desktop
    // Entry/Desktop Action practice-board".
    entry.endGroup();
    entry.beginGroup(QStringLiteral("Desktop Action practice-board"));
    QCOMPARE(entry.value(QStringLiteral("Name[ru]")).toString(), QStringLiteral("Велестра — учебная плата"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("velestra --sim"));
}

void tst_install::validators_accept_the_files_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");
    const QString desktop = installed(QStringLiteral("share/applications/%1.desktop").arg(app_id));
    const QString metainfo = installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(app_id));
    QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList{desktop};
    // --no-net keeps the result independent of a network connection.
    QTest::newRow("AppStream") << "appstreamcli" << QStringList{"validate", "--no-net", metainfo};
    for (const char *page : {"velestra", "velestra-image", "velestra-read", "ms1201-sim"}) {
        const QString path = installed(QStringLiteral("share/man/man1/%1.1.gz").arg(QLatin1String(page)));
        // -l takes the path as a local file instead of searching the manual, and -E fixes the
        // output encoding whatever the locale.
        QTest::newRow(page) << "man" << QStringList{"--warnings", "-l", "-E", "UTF-8", path};
    }
}

// Each validator exits 0 and says nothing on stderr: no error and no warning.
void tst_install::validators_accept_the_files()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    // Searches PATH and returns an empty string if the tool isn't there; the skip then covers this
    // row only.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed (scripts/deps.sh installs it)")));
    // Starts from the caller's environment and fixes just the page width, so line-breaking
    // warnings don't vary with the terminal.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const ProgramRun r = run_program(program, args, environment);
    QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(r.out + r.err));
    // Checked for this tool alone, since man prints the formatted page on stdout even when all is
    // well.
    if (tool == QLatin1String("desktop-file-validate"))
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
}

void tst_install::the_guide_is_where_the_program_looks()
{
    // Looks in the build directory, not the prefix: a guide that was built but not installed fails
    // below instead of being skipped.
    if (!QFileInfo::exists(QStringLiteral(VELESTRA_BUILD_DIR "/guide.ru.html")))
        QSKIP("the guide is built with pandoc (scripts/deps.sh installs it)");
    const QStringList places = app::guide_places(installed(QStringLiteral("bin")));
    // One existing file among the candidates is enough; an empty list fails.
    QVERIFY(std::any_of(
        places.begin(), places.end(), [](const QString &place) { return QFileInfo(place).isFile(); }));
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_install)
#include "tst_install.moc"
