// The window's port as adapters come and go: the port list follows the system's,
// a port whose adapter goes is shown as lost, and the same adapter coming back
// (by serial number, else by path) is opened again. An adapter is a pseudo-terminal
// behind a link of the test's own, as /dev/ttyUSB0 stands for the adapter plugged in.
#include "app/main_window.h"
#include "app/network_port_dialog.h"
#include "app/port_lamp.h"
#include "app/status_bar.h"
#include "device/mem_map_view.h"
#include "device/setpoint_view.h"
#include "odt/poll_driver.h"
#include "serial/port_watch.h"
#include "sim/sim_host.h"
#include "terminal/screen.h"

#include "pseudo_terminal.h"
#include "window_fixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <map>
#include <memory>

#include <unistd.h>

namespace {

// The adapters plugged in, and what the system lists of them.
struct Adapters {
    QTemporaryDir dir;
    std::map<QString, std::unique_ptr<PseudoTerminal>> lines;
    serial::PortList listed;

    // A name no other test process uses: the serial code locks a port by its name.
    QString path(const QString &name) const
    {
        return dir.filePath(QStringLiteral("tty%1%2").arg(name).arg(::getpid()));
    }

    QString plug(const QString &name, const QString &serial_number, bool listed_by_system = true)
    {
        auto line = std::make_unique<PseudoTerminal>();
        const QString link = path(name);
        QFile::link(line->slave_path(), link);
        lines[name] = std::move(line);
        if (listed_by_system)
            listed.push_back({link, serial_number});
        return link;
    }

    void unplug(const QString &name)
    {
        lines.erase(name);
        QFile::remove(path(name));
        std::erase_if(listed, [&](const serial::PortInfo &port) { return port.name == path(name); });
    }

    PseudoTerminal &line(const QString &name) { return *lines.at(name); }

    serial::PortWatch::Lister lister()
    {
        return [this] { return listed; };
    }
};

const QString network_entry = QStringLiteral("Сетевой порт…");

QStringList chooser_texts(const app::MainWindow &window)
{
    QStringList texts;
    for (int i = 0; i < window_fixtures::port_chooser(window)->count(); ++i)
        texts.append(window_fixtures::port_chooser(window)->itemText(i));
    return texts;
}

// The window on the adapters, its own once-a-second look stopped: the test looks.
std::unique_ptr<app::MainWindow> window_on(Adapters &adapters, const QStringList &arguments = {})
{
    auto window = std::make_unique<app::MainWindow>(arguments, adapters.lister());
    window_fixtures::port_watch_timer(*window)->stop();
    return window;
}

// The reads over the port: "Считать матобеспечение", "Сверить с образом…", the cell menu's two,
// the setpoint buttons.
void verify_reads(const app::MainWindow &window, bool enabled)
{
    const device::MemMapView &map = *window_fixtures::mem_map_view(window);
    const device::SetpointView &setpoints = *window_fixtures::setpoint_view(window);
    const QString reason = enabled ? QString() : QStringLiteral("Порт не открыт: выберите порт под экраном");
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(map.read_all_button()),
             static_cast<QAbstractButton *>(map.check_image_button()),
             static_cast<QAbstractButton *>(setpoints.read_button(device::SetpointHalf::low)),
             static_cast<QAbstractButton *>(setpoints.read_button(device::SetpointHalf::high))}) {
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->toolTip(), reason);
    }
    for (const QAction *item : {map.read_bank_action(), map.board_checksum_action()}) {
        QCOMPARE(item->isEnabled(), enabled);
        QCOMPARE(item->toolTip(), enabled ? item->text() : reason);
    }
}

void verify_open(const app::MainWindow &window, const QString &state)
{
    verify_reads(window, true);
    QCOMPARE(window_fixtures::status_bar(window)->text(0), state);
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_on);
    QVERIFY(window_fixtures::poll_driver(window).running());
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->text(), QString());
    QCOMPARE(window_fixtures::status_bar(window)->panel(0)->toolTip(), QString());
    QCOMPARE(window_fixtures::port_lamp(window)->description(),
        state + QStringLiteral(": ") + window_fixtures::port_chooser(window)->currentText());
}

void verify_lost(app::MainWindow &window, const QString &port)
{
    verify_reads(window, false);
    QCOMPARE(window_fixtures::status_bar(window)->text(0), QStringLiteral("Порт потерян"));
    QCOMPARE(window_fixtures::port_lamp(window)->fill(), app::lamp_off);
    QVERIFY(!window_fixtures::poll_driver(window).running());
    QVERIFY(!window.port().is_open());
    QCOMPARE(window_fixtures::status_bar(window)->message_line()->text(),
        QStringLiteral("Порт %1 потерян: адаптер отключён").arg(port));
    QVERIFY(
        window_fixtures::status_bar(window)->panel(0)->toolTip().contains(QStringLiteral("откроется снова")));
    QCOMPARE(window_fixtures::port_lamp(window)->description(),
        QStringLiteral("Порт потерян\n") + window_fixtures::status_bar(window)->panel(0)->toolTip());
    QVERIFY(window_fixtures::port_lamp(window)->description().contains(port));
}

} // namespace

class tst_window_port : public QObject {
    Q_OBJECT
    QTemporaryDir settings_;

private slots:
    void initTestCase() { window_fixtures::keep_settings_in(settings_); }
    void a_lost_adapter_that_comes_back_data();
    void a_lost_adapter_that_comes_back();
    void a_device_the_system_does_not_list();
    void the_list_follows_the_adapters();
    void choosing_another_port_ends_the_wait();
    void a_network_port_from_the_list();
};

void tst_window_port::a_lost_adapter_that_comes_back_data()
{
    QTest::addColumn<QString>("serial_number");
    QTest::addColumn<QString>("back_as");
    QTest::addColumn<QString>("back_serial_number");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("same adapter, same path") << "FT1"
                                             << "USB0"
                                             << "FT1" << true;
    QTest::newRow("same adapter, another path") << "FT1"
                                                << "USB1"
                                                << "FT1" << true;
    QTest::newRow("another adapter on its path") << "FT1"
                                                 << "USB0"
                                                 << "FT2" << false;
    QTest::newRow("no serial number, same path") << ""
                                                 << "USB0"
                                                 << "" << true;
    QTest::newRow("no serial number, another path") << ""
                                                    << "USB1"
                                                    << "" << false;
}

void tst_window_port::a_lost_adapter_that_comes_back()
{
    QFETCH(QString, serial_number);
    QFETCH(QString, back_as);
    QFETCH(QString, back_serial_number);
    QFETCH(bool, reopened);
    Adapters adapters;
    const QString first = adapters.plug("USB0", serial_number);
    auto window = window_on(adapters);
    verify_open(*window, QStringLiteral("Порт открыт"));
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), first);

    adapters.unplug("USB0");
    QTRY_COMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт потерян"));
    verify_lost(*window, first);
    // Nothing listed any more, and the lost port still shown as chosen while it is away.
    window->refresh_ports();
    QCOMPARE(chooser_texts(*window), (QStringList{first, network_entry}));
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), first);
    verify_lost(*window, first);

    const QString back = adapters.plug(back_as, back_serial_number);
    window->refresh_ports();
    if (!reopened) {
        verify_lost(*window, first);
        QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), first);
        QVERIFY(chooser_texts(*window).contains(back));
        return;
    }
    verify_open(*window, QStringLiteral("Порт восстановлен"));
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), back);
    QCOMPARE(chooser_texts(*window), (QStringList{back, network_entry}));
    adapters.line(back_as).write("BACK");
    QTRY_COMPARE(window->terminal_screen().line(15), QStringLiteral("BACK"));
}

// A port given on the command line, a pseudo-terminal say, is back when its file is.
void tst_window_port::a_device_the_system_does_not_list()
{
    Adapters adapters;
    const QString path = adapters.plug("PTY", "", false);
    auto window = window_on(adapters, {"--port", path});
    verify_open(*window, QStringLiteral("Порт открыт"));
    adapters.unplug("PTY");
    QTRY_COMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт потерян"));
    window->refresh_ports();
    verify_lost(*window, path);
    QCOMPARE(chooser_texts(*window), (QStringList{path, network_entry}));

    adapters.plug("PTY", "", false);
    window->refresh_ports();
    verify_open(*window, QStringLiteral("Порт восстановлен"));
    adapters.line("PTY").write("AGAIN");
    QTRY_COMPARE(window->terminal_screen().line(15), QStringLiteral("AGAIN"));

    // Lost again while "Порт восстановлен" is news: the panel keeps saying so.
    adapters.unplug("PTY");
    QTRY_COMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт потерян"));
    QTest::qWait(5500);
    QCOMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт потерян"));
    // Back for good: after a while the panel says only that the port is open.
    adapters.plug("PTY", "", false);
    window->refresh_ports();
    verify_open(*window, QStringLiteral("Порт восстановлен"));
    QTest::qWait(4000);
    QCOMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт восстановлен"));
    QTRY_COMPARE_WITH_TIMEOUT(
        window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт открыт"), 3000);
}

void tst_window_port::the_list_follows_the_adapters()
{
    Adapters adapters;
    const QString a = adapters.plug("A", "");
    const QString b = adapters.plug("B", "");
    auto window = window_on(adapters);
    QCOMPARE(chooser_texts(*window), (QStringList{a, b, network_entry}));
    window_fixtures::port_chooser(*window)->setCurrentIndex(1);
    emit window_fixtures::port_chooser(*window)->activated(1);
    verify_open(*window, QStringLiteral("Порт открыт"));

    // Nothing changed: the chooser is not touched.
    QSignalSpy inserted(window_fixtures::port_chooser(*window)->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(window_fixtures::port_chooser(*window)->model(), &QAbstractItemModel::rowsRemoved);
    window->refresh_ports();
    QCOMPARE(inserted.count() + removed.count(), 0);

    // Adapters that come and go are listed; the operator's choice stays, and stays open.
    const QString c = adapters.plug("C", "");
    window->refresh_ports();
    QCOMPARE(chooser_texts(*window), (QStringList{a, b, c, network_entry}));
    adapters.unplug("A");
    window->refresh_ports();
    QCOMPARE(chooser_texts(*window), (QStringList{b, c, network_entry}));
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), b);
    verify_open(*window, QStringLiteral("Порт открыт"));
    adapters.line("B").write("STILL B");
    QTRY_COMPARE(window->terminal_screen().line(15), QStringLiteral("STILL B"));

    // The window's own timer looks about once a second.
    QCOMPARE(window_fixtures::port_watch_timer(*window)->interval(), 1000);
    window_fixtures::port_watch_timer(*window)->start();
    adapters.plug("D", "");
    QTRY_COMPARE_WITH_TIMEOUT(chooser_texts(*window).size(), 3 + 1, 3000);
}

void tst_window_port::choosing_another_port_ends_the_wait()
{
    Adapters adapters;
    const QString a = adapters.plug("A", "FT1");
    const QString b = adapters.plug("B", "FT2");
    auto window = window_on(adapters);
    adapters.line("A").write("FROM A");
    QTRY_COMPARE(window->terminal_screen().line(15), QStringLiteral("FROM A"));
    adapters.unplug("A");
    QTRY_COMPARE(window_fixtures::status_bar(*window)->text(0), QStringLiteral("Порт потерян"));
    window->refresh_ports();

    window_fixtures::port_chooser(*window)->setCurrentIndex(0);
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), b);
    emit window_fixtures::port_chooser(*window)->activated(0);
    verify_open(*window, QStringLiteral("Порт открыт"));
    QVERIFY(!window->port_watch().lost());
    QCOMPARE(window->terminal_screen().line(15), QString());

    // A coming back now is only listed: the operator chose B.
    adapters.plug("A", "FT1");
    window->refresh_ports();
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), b);
    QCOMPARE(chooser_texts(*window), (QStringList{b, a, network_entry}));
    adapters.line("B").write("FROM B");
    QTRY_COMPARE(window->terminal_screen().line(15), QStringLiteral("FROM B"));
}

// "Сетевой порт…" asks for the server, opens it and lists it first; the next time, in this window
// or the next, it offers the server given last; cancelled, it leaves the open port as it was.
void tst_window_port::a_network_port_from_the_list()
{
    sim::SimHost board;
    sim::BoardOptions options;
    options.paced = false;
    const QString name = QString::fromStdString(board.start_tcp(options));
    QVERIFY2(!name.isEmpty(), board.error().c_str());
    const int tcp_port = QUrl(name).port();
    Adapters adapters;
    const QString a = adapters.plug("A", "FT1");
    const auto ask = [](app::MainWindow &window) {
        const int entry = window_fixtures::port_chooser(window)->count() - 1;
        window_fixtures::port_chooser(window)->setCurrentIndex(entry);
        emit window_fixtures::port_chooser(window)->activated(entry);
        return window.findChild<app::NetworkPortDialog *>();
    };

    auto window = window_on(adapters);
    QCOMPARE(chooser_texts(*window), (QStringList{a, network_entry}));
    app::NetworkPortDialog *dialog = ask(*window);
    QVERIFY(dialog && dialog->isVisible());
    dialog->host_edit()->clear();
    QVERIFY(!dialog->buttons()->button(QDialogButtonBox::Ok)->isEnabled()); // no server, no port
    dialog->host_edit()->setText(QStringLiteral("127.0.0.1"));
    dialog->port_box()->setValue(tcp_port);
    dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(chooser_texts(*window), (QStringList{name, a, network_entry}));
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), name);
    verify_open(*window, QStringLiteral("Порт открыт"));
    for (const char c : std::string("1000/"))
        window->port().write_byte(static_cast<std::uint8_t>(c));
    QTRY_VERIFY(window->terminal_screen().line(15).contains(QStringLiteral("1000/000000")));

    dialog = ask(*window);
    QVERIFY(dialog);
    QCOMPARE(dialog->host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog->port(), tcp_port);
    dialog->buttons()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(window_fixtures::port_chooser(*window)->currentText(), name);
    QVERIFY(window->port().is_open());
    window.reset();

    auto next = window_on(adapters);
    dialog = ask(*next);
    QVERIFY(dialog);
    QCOMPARE(dialog->port_name(), name);
    dialog->buttons()->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(window_fixtures::port_chooser(*next)->currentText(), a);

    // The server gone: a lost port, which the operator chooses again when it is back.
    dialog = ask(*next);
    QVERIFY(dialog);
    dialog->buttons()->button(QDialogButtonBox::Ok)->click();
    verify_open(*next, QStringLiteral("Порт открыт"));
    board.stop();
    QTRY_COMPARE(window_fixtures::status_bar(*next)->text(0), QStringLiteral("Порт потерян"));
    QCOMPARE(window_fixtures::status_bar(*next)->message_line()->text(),
        QStringLiteral("Порт %1 потерян: сервер закрыл соединение").arg(name));
    verify_reads(*next, false);
}

QTEST_MAIN(tst_window_port)
#include "tst_window_port.moc"
