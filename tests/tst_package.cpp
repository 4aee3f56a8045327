// The Debian package, built by CPack from this build where dpkg-deb exists: its files, the
// dependencies dpkg-shlibdeps found for them, and the documents Debian asks for (the copyright
// in the machine-readable format, the changelog, compressed manual pages), with the guide.
#include "program_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Run = ProgramRun;

// Building the package runs dpkg-shlibdeps over every program: give it time.
Run run(const QString &program, const QStringList &args)
{
    return run_program(program, args, {}, 240000);
}

} // namespace

class tst_package : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fields_data();
    void fields();
    void depends_on_the_qt_runtime_data();
    void depends_on_the_qt_runtime();
    void holds_the_installed_files_data();
    void holds_the_installed_files();
    void copyright_is_machine_readable();
    void compressed_files_are_debian_s_data();
    void compressed_files_are_debian_s();
    void the_guide_is_one_page();

private:
    QString field(const QString &name) const;
    // A file of the package, unpacked.
    QByteArray unpacked(const QString &path) const;

    QTemporaryDir dir_;
    QString deb_;
    QString contents_;
    QString tree_;
};

void tst_package::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        QSKIP("dpkg-deb and dpkg-shlibdeps are needed (scripts/deps.sh installs dpkg-dev)");
    QVERIFY(dir_.isValid());
    const Run r = run(QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), dir_.path(),
            QStringLiteral("--config"), QStringLiteral(VELESTRA_BUILD_DIR "/CPackConfig.cmake")});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    const QStringList debs = QDir(dir_.path()).entryList({QStringLiteral("velestra_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    deb_ = dir_.filePath(debs.first());
    const Run listing = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb_});
    QCOMPARE(listing.code, 0);
    contents_ = listing.out;
    tree_ = dir_.filePath(QStringLiteral("tree"));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, tree_}).code, 0);
}

QByteArray tst_package::unpacked(const QString &path) const
{
    QFile file(QDir(tree_).filePath(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString tst_package::field(const QString &name) const
{
    // The trim removes the newline that ends the output, which would otherwise break the exact
    // comparisons.
    return run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb_, name}).out.trimmed();
}

void tst_package::fields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("Package") << "Package"
                             << "velestra";
    QTest::newRow("Version") << "Version"
                             << "1.4.0";
    QTest::newRow("Section") << "Section"
                             << "electronics";
    QTest::newRow("Architecture") << "Architecture"
                                  << "amd64";
    QTest::newRow("Recommends") << "Recommends"
                                << "qt6-translations-l10n";
}

void tst_package::fields()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(field(name), value);
    QVERIFY(QFileInfo(deb_).fileName().startsWith(QStringLiteral("velestra_1.4.0_")));
}

void tst_package::depends_on_the_qt_runtime_data()
{
    QTest::addColumn<QString>("package");
    for (const char *package :
        {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6serialport6", "qt6-qpa-plugins", "libc6"})
        QTest::newRow(package) << package;
}

// dpkg-shlibdeps reads the programs' libraries; the platform plugins Qt loads at run time are
// named by hand. Each with a lowest version where the tool gives one.
void tst_package::depends_on_the_qt_runtime()
{
    QFETCH(QString, package);
    // Debian separates dependencies with a comma and a space; each piece is a name, perhaps
    // followed by a version condition.
    const QStringList depends = field(QStringLiteral("Depends")).split(QStringLiteral(", "));
    // The name must match whole: a plain prefix test would accept "libc6-dev" for "libc6". So
    // "libc6" and "libc6 (>= 2.34)" pass, while other relations such as "(= ...)" do not.
    const auto entry = std::find_if(depends.begin(), depends.end(),
        [&](const QString &d) { return d == package || d.startsWith(package + QStringLiteral(" (>= ")); });
    QVERIFY2(entry != depends.end(), qPrintable(depends.join(QStringLiteral(", "))));
}

void tst_package::holds_the_installed_files_data()
{
    QTest::addColumn<QString>("path");
    for (const char *path : {"./usr/bin/velestra", "./usr/bin/velestra-image", "./usr/bin/velestra-read",
             "./usr/bin/ms1201-sim", "./usr/share/applications/ru.velestra.Velestra.desktop",
             "./usr/share/metainfo/ru.velestra.Velestra.metainfo.xml",
             "./usr/share/icons/hicolor/scalable/apps/ru.velestra.Velestra.svg",
             "./usr/share/icons/hicolor/48x48/apps/ru.velestra.Velestra.png",
             "./usr/share/man/man1/velestra.1.gz", "./usr/share/man/man1/velestra-image.1.gz",
             "./usr/share/man/man1/velestra-read.1.gz", "./usr/share/man/man1/ms1201-sim.1.gz",
             "./usr/share/doc/velestra/copyright", "./usr/share/doc/velestra/changelog.gz",
             "./usr/share/doc/velestra/guide.ru.html", "./usr/share/lintian/overrides/velestra"})
        QTest::newRow(path) << path;
}

void tst_package::holds_the_installed_files()
{
    QFETCH(QString, path);
    // The space before and the newline after make the path match to its end. Without the newline
    // "./usr/bin/velestra" would be found inside "./usr/bin/velestra-image", and a page ending in
    // ".1" inside one ending in ".1.gz".
    QVERIFY2(contents_.contains(QLatin1Char(' ') + path + QLatin1Char('\n')), qPrintable(contents_));
}

// DEP-5: the format's own first line, one licence for every file, its short name explained in
// a stanza of its own that points at Debian's copy of the text; and Qt's terms.
void tst_package::copyright_is_machine_readable()
{
    const QString copyright = QString::fromUtf8(unpacked(QStringLiteral("usr/share/doc/velestra/copyright")));
    QVERIFY(copyright.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    QVERIFY(copyright.contains(QStringLiteral("\nFiles: *\nCopyright: ")));
    QVERIFY(copyright.contains(
        QStringLiteral("\nLicense: GPL-3+\n\nLicense: GPL-3+\n This program is free software")));
    QVERIFY(copyright.contains(QStringLiteral("\"/usr/share/common-licenses/GPL-3\"")));
    QVERIFY(copyright.contains(QStringLiteral("GNU Lesser\n General Public License version 3")));
    QVERIFY(copyright.contains(QStringLiteral("linked dynamically")));
    // Every line of a stanza's field goes on with a blank, or the stanzas break.
    for (const QString &line : copyright.split(u'\n'))
        QVERIFY2(line.isEmpty() || line.at(0) == u' ' || line.contains(QStringLiteral(": "))
                || line.endsWith(u':'),
            qPrintable(line));
}

void tst_package::compressed_files_are_debian_s_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("first_line");
    QTest::newRow("changelog") << "usr/share/doc/velestra/changelog.gz"
                               << "velestra (1.4.0) unstable; urgency=medium";
    QTest::newRow("velestra.1") << "usr/share/man/man1/velestra.1.gz"
                                << ".TH VELESTRA 1 2027-01-04 \"velestra 1.4.0\" \"User Commands\"";
    QTest::newRow("velestra-image.1")
        << "usr/share/man/man1/velestra-image.1.gz"
        << ".TH VELESTRA-IMAGE 1 2027-01-04 \"velestra 1.4.0\" \"User Commands\"";
    QTest::newRow("ms1201-sim.1") << "usr/share/man/man1/ms1201-sim.1.gz"
                                  << ".TH MS1201-SIM 1 2027-01-04 \"velestra 1.4.0\" \"User Commands\"";
}

// gzip at its best, with no name or time in the header, so that the same sources give the same
// package; the changelog's newest entry is this version.
void tst_package::compressed_files_are_debian_s()
{
    QFETCH(QString, path);
    QFETCH(QString, first_line);
    const QByteArray gz = unpacked(path);
    QVERIFY2(gz.size() > 10, qPrintable(path));
    QCOMPARE(gz.left(4), QByteArray("\x1f\x8b\x08\x00", 4)); // deflate, no flags: no name
    QCOMPARE(gz.mid(4, 4), QByteArray(4, '\0')); // no time
    QCOMPARE(static_cast<unsigned char>(gz.at(8)), 2); // the best compression
    const Run unzip = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), QDir(tree_).filePath(path)});
    QCOMPARE(unzip.code, 0);
    QCOMPARE(unzip.out.section(u'\n', 0, 0), first_line);
}

// The page brings its pictures and its style inside it: nothing beside it to lose.
void tst_package::the_guide_is_one_page()
{
    const QString html = QString::fromUtf8(unpacked(QStringLiteral("usr/share/doc/velestra/guide.ru.html")));
    QVERIFY(html.contains(QStringLiteral("<title>Велестра — руководство оператора</title>")));
    QVERIFY(html.contains(QStringLiteral("src=\"data:image/png;base64,")));
    QVERIFY(!html.contains(QStringLiteral("src=\"guide/")));
    const QStringList docs
        = QDir(QDir(tree_).filePath(QStringLiteral("usr/share/doc/velestra"))).entryList(QDir::Files);
    QCOMPARE(docs, (QStringList{"changelog.gz", "copyright", "guide.ru.html"}));
}

QTEST_GUILESS_MAIN(tst_package)
#include "tst_package.moc"
