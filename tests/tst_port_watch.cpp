/*
 * Tests how serial ports are named in the chooser, how a lost port is recognised when it comes
 * back, and how seldom the system is asked for its list. PortWatch and SystemPortLister take their
 * sources as functions, so most cases feed them local variables captured by reference and need no
 * hardware. Only the last case asks the real system. PortInfo pairs a port name with a serial
 * number, which may be empty.
 */
#include "serial/port_watch.h"

#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>

using serial::PortInfo;
using serial::PortList;

// Qt Test keeps data columns in QVariant, so both types must be declared before addColumn and
// QFETCH can use them.
Q_DECLARE_METATYPE(PortInfo)
Q_DECLARE_METATYPE(PortList)

class tst_port_watch : public QObject {
    Q_OBJECT
private slots:
    void chooser_names_data();
    void chooser_names();
    void a_lost_port_returns_data();
    void a_lost_port_returns();
    void identify_takes_the_serial_number_from_the_last_look();
    void the_system_is_listed_again_only_after_a_change();
    void system_ports_are_the_systems();
};

void tst_port_watch::chooser_names_data()
{
    QTest::addColumn<QStringList>("fixed");
    QTest::addColumn<PortList>("present");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("names");
    // One port with a serial number and one without, in an order that is not alphabetical, so a
    // sorted result would show.
    const PortList two{{"ttyUSB0", "A1"}, {"ttyS0", ""}};
    QTest::newRow("nothing") << QStringList{} << PortList{} << QString() << QStringList{};
    QTest::newRow("the system's in their order")
        << QStringList{} << two << "ttyS0" << QStringList{"ttyUSB0", "ttyS0"};
    QTest::newRow("fixed first") << QStringList{"/dev/pts/3"} << two << QString()
                                 << QStringList{"/dev/pts/3", "ttyUSB0", "ttyS0"};
    // The fixed entry wins the place: ttyS0 comes first although the system lists it second, and
    // it is not repeated.
    QTest::newRow("a fixed one listed again is listed once")
        << QStringList{"ttyS0"} << two << QString() << QStringList{"ttyS0", "ttyUSB0"};
    // The choice is kept in the list even when its port is gone, so the chooser can go on showing
    // it.
    QTest::newRow("a chosen port that went stays, last")
        << QStringList{} << PortList{{"ttyS0", ""}} << "ttyUSB0" << QStringList{"ttyS0", "ttyUSB0"};
    QTest::newRow("a fixed port that is not there stays")
        << QStringList{"/dev/no-such"} << PortList{} << "/dev/no-such" << QStringList{"/dev/no-such"};
}

void tst_port_watch::chooser_names()
{
    QFETCH(QStringList, fixed);
    QFETCH(PortList, present);
    QFETCH(QString, chosen);
    QFETCH(QStringList, names);
    QCOMPARE(serial::chooser_names(fixed, present, chosen), names);
}

void tst_port_watch::a_lost_port_returns_data()
{
    QTest::addColumn<PortInfo>("lost");
    QTest::addColumn<PortList>("present");
    QTest::addColumn<QString>("returned");
    const PortInfo adapter{"ttyUSB0", "FT1"};
    QTest::newRow("still away") << adapter << PortList{{"ttyS0", ""}} << QString();
    QTest::newRow("back where it was") << adapter << PortList{{"ttyUSB0", "FT1"}} << "ttyUSB0";
    // The serial number outweighs the path: FT1 is now on ttyUSB1, and the other adapter on the
    // old ttyUSB0 is passed over.
    QTest::newRow("back on another path")
        << adapter << PortList{{"ttyUSB0", "FT9"}, {"ttyUSB1", "FT1"}} << "ttyUSB1";
    QTest::newRow("another adapter on its path") << adapter << PortList{{"ttyUSB0", "FT2"}} << QString();
    // With nothing but a path to go by, any port on that path counts as the lost one, whatever
    // serial number it shows now.
    QTest::newRow("no serial number: its path listed again")
        << PortInfo{"ttyUSB0", ""} << PortList{{"ttyUSB0", "CH9"}} << "ttyUSB0";
    // /dev/null stands for a device file that exists but is not in the port list, as happens with
    // ports given by path.
    QTest::newRow("no serial number: its device file there again")
        << PortInfo{"/dev/null", ""} << PortList{} << "/dev/null";
    QTest::newRow("no serial number: still away")
        << PortInfo{"/dev/no-such-serial-port", ""} << PortList{} << QString();
    // The same existing file, but now a serial number is known, so only a listed port with FT1
    // would do.
    QTest::newRow("a serial number is not looked for as a file")
        << PortInfo{"/dev/null", "FT1"} << PortList{} << QString();
}

void tst_port_watch::a_lost_port_returns()
{
    QFETCH(PortInfo, lost);
    QFETCH(PortList, present);
    QFETCH(QString, returned);
    serial::PortWatch watch([&] { return present; });
    watch.look();
    // Nothing has been lost yet, so nothing can return, even if the ports are present.
    QCOMPARE(watch.returned(), QString());
    watch.lose(lost);
    QCOMPARE(watch.returned(), returned);
    // After forget() the answer is empty again, also in the rows where the port had just been
    // found.
    watch.forget();
    QVERIFY(!watch.lost());
    QCOMPARE(watch.returned(), QString());
}

void tst_port_watch::identify_takes_the_serial_number_from_the_last_look()
{
    PortList present{{"ttyUSB0", "FT1"}};
    serial::PortWatch watch([&] { return present; });
    // No look has been taken, so the serial number stays empty although the source already has it:
    // identify does not list the ports itself.
    QCOMPARE(watch.identify("ttyUSB0"), (PortInfo{"ttyUSB0", ""}));
    watch.look();
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE(watch.identify("ttyUSB0"), (PortInfo{"ttyUSB0", "FT1"}));
    // A name missing from the last look is still identified, by its path alone.
    QCOMPARE(watch.identify("/dev/pts/4"), (PortInfo{"/dev/pts/4", ""}));
}

void tst_port_watch::the_system_is_listed_again_only_after_a_change()
{
    int listings = 0;
    // Stands for the state of the device folder; both functions read these variables at each call,
    // so assigning here is how the case simulates a change.
    std::optional<qint64> stamp = 100;
    serial::SystemPortLister lister(
        [&] {
            ++listings;
            // The port is named after the number of the listing, which shows later which listing
            // an answer came from.
            return PortList{{"ttyUSB" + QString::number(listings), ""}};
        },
        [&] { return stamp; });
    // The loops of 20 looks must be longer than this number, or the count would not have settled
    // when it is compared.
    const int settle = serial::SystemPortLister::looks_after_a_change;
    for (int look = 0; look < 20; ++look)
        lister();
    // The first look, and the few after it for a serial number that comes late.
    QCOMPARE(listings, 1 + settle);
    // A look without a listing still returns the ports of the latest one, not those of the first.
    QCOMPARE(lister().front().name, "ttyUSB" + QString::number(listings));

    stamp = 200;
    for (int look = 0; look < 20; ++look)
        lister();
    // The new stamp costs one listing and the same settling looks again. If settle were 3, the
    // counts would be 4 here before, 8 now and 13 at the end.
    QCOMPARE(listings, 2 + 2 * settle);

    // Where the system has no device folder to look at, every look lists.
    stamp = std::nullopt;
    for (int look = 0; look < 5; ++look)
        lister();
    QCOMPARE(listings, 2 + 2 * settle + 5);
}

void tst_port_watch::system_ports_are_the_systems()
{
    // The ports must not be plugged or unplugged while this runs, as the system is asked several
    // times.
    QStringList expected;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        expected.append(info.portName());
    QStringList listed;
    for (const PortInfo &port : serial::system_ports())
        listed.append(port.name);
    // Compared as sets, so the order of the two lists does not matter.
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(expected.begin(), expected.end()));
    // The machine running the test needs a device folder; without a stamp the lister would list on
    // every look.
    QVERIFY(serial::SystemPortLister::device_folder_stamp().has_value());
    QCOMPARE(serial::SystemPortLister()(), serial::system_ports());
}

QTEST_GUILESS_MAIN(tst_port_watch)
#include "tst_port_watch.moc"
