// The serial ports present, looked at about once a second, and the port that was
// lost found again when its adapter comes back: by its serial number when it has
// one, else by its own name once its device is there again.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace serial {

struct PortInfo {
    QString name; // as ComPort::open() takes it
    QString serial_number; // the adapter's, as the system reports it; empty when it has none
    // What the system calls the port, with its name: "USB-SERIAL CH340 (COM3)" on Windows;
    // empty where the name says enough.
    QString description{};
    friend bool operator==(const PortInfo &, const PortInfo &) = default;
};
using PortList = std::vector<PortInfo>;

// The system's serial ports by names ComPort::open() accepts, in port_name_less order.
PortList system_ports();

// How the chooser shows `port`: its description, else its name.
QString chooser_text(const PortInfo &port);

// system_ports(), asked again only when the system's device folder has changed:
// a listing costs milliseconds, a look at the folder's time a few microseconds.
// An adapter's serial number may come a moment after its device, so the few looks
// after a change list the ports again. Where the folder tells nothing, every look lists.
class SystemPortLister {
public:
    using Listing = std::function<PortList()>;
    using Stamp = std::function<std::optional<qint64>()>;
    static constexpr int looks_after_a_change = 3;

    SystemPortLister(Listing listing = system_ports, Stamp stamp = device_folder_stamp);
    PortList operator()();

    // The time of the last change of the device folder, in nanoseconds; none
    // where the system has no such folder.
    static std::optional<qint64> device_folder_stamp();

private:
    Listing listing_;
    Stamp stamp_;
    std::optional<qint64> seen_;
    int looks_left_ = 0;
    PortList ports_;
};

// The names the port chooser offers: `fixed` (the command line's, the simulated
// board's) first, then the present ports not among them, in their order; `chosen`
// at the end while it is among neither, so the operator's choice stays shown
// while its device is away.
QStringList chooser_names(const QStringList &fixed, const PortList &present, const QString &chosen);

class PortWatch {
public:
    using Lister = std::function<PortList()>;

    explicit PortWatch(Lister lister);

    // Takes a new look at the ports present.
    void look() { present_ = lister_(); }
    const PortList &present() const { return present_; }

    // `name` as the last look saw it, with its serial number when it was listed.
    PortInfo identify(const QString &name) const;

    // The open port went away: it is watched for until it returns or forget().
    void lose(const PortInfo &port) { lost_ = port; }
    void forget() { lost_.reset(); }
    const std::optional<PortInfo> &lost() const { return lost_; }

    // The name under which the lost port is back: the present port with its
    // serial number when it had one, else its own name once its device exists
    // again. Empty while it is away, or when none is lost.
    QString returned() const;

private:
    Lister lister_;
    PortList present_;
    std::optional<PortInfo> lost_;
};

} // namespace serial
