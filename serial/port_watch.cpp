#include "serial/port_watch.h"

#include "serial/comport.h"

#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace serial {

QString chooser_text(const PortInfo &port)
{
    return port.description.isEmpty() ? port.name : port.description;
}

SystemPortLister::SystemPortLister(Listing listing, Stamp stamp)
    : listing_(std::move(listing))
    , stamp_(std::move(stamp))
{
}

PortList SystemPortLister::operator()()
{
    const std::optional<qint64> stamp = stamp_();
    if (!stamp || stamp != seen_)
        looks_left_ = looks_after_a_change;
    else if (looks_left_ == 0)
        return ports_;
    else
        --looks_left_;
    seen_ = stamp;
    ports_ = listing_();
    return ports_;
}

std::optional<qint64> SystemPortLister::device_folder_stamp()
{
#ifdef Q_OS_LINUX
    // Device nodes come and go in /dev itself, and each one changes its time.
    struct stat folder { };
    if (::stat("/dev", &folder) == 0)
        return qint64(folder.st_mtim.tv_sec) * 1'000'000'000 + folder.st_mtim.tv_nsec;
#endif
    return std::nullopt;
}

QStringList chooser_names(const QStringList &fixed, const PortList &present, const QString &chosen)
{
    QStringList names = fixed;
    for (const PortInfo &port : present) {
        if (!names.contains(port.name))
            names.append(port.name);
    }
    if (!chosen.isEmpty() && !names.contains(chosen))
        names.append(chosen);
    return names;
}

PortWatch::PortWatch(Lister lister)
    : lister_(std::move(lister))
{
}

PortInfo PortWatch::identify(const QString &name) const
{
    const auto listed
        = std::find_if(present_.begin(), present_.end(), [&](const PortInfo &p) { return p.name == name; });
    return listed != present_.end() ? *listed : PortInfo{name, {}};
}

QString PortWatch::returned() const
{
    if (!lost_)
        return {};
    const auto same = [&](const PortInfo &p) {
        return lost_->serial_number.isEmpty() ? p.name == lost_->name
                                              : p.serial_number == lost_->serial_number;
    };
    const auto back = std::find_if(present_.begin(), present_.end(), same);
    if (back != present_.end())
        return back->name;
    // A device the system does not list, such as a pseudo-terminal, is back when its file is.
    if (lost_->serial_number.isEmpty() && QFileInfo::exists(device_path(lost_->name)))
        return lost_->name;
    return {};
}

} // namespace serial
