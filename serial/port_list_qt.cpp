// The system's serial ports where Qt Serial Port is to be had.
#include "serial/comport.h"
#include "serial/port_watch.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace serial {

PortList system_ports()
{
    PortList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.push_back({info.portName(), info.serialNumber(), {}});
    std::stable_sort(ports.begin(), ports.end(),
        [](const PortInfo &a, const PortInfo &b) { return port_name_less(a.name, b.name); });
    return ports;
}

} // namespace serial
