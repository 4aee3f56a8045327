// The system's serial ports on Windows: the devices of the Ports class and those that offer
// the COM port interface, each with the name the Device Manager shows ("USB-SERIAL CH340
// (COM3)"); then the ports that the registry's map of serial ports holds without such a
// device (some drivers of virtual ports make none), by their names alone.
#include "serial/comport.h"
#include "serial/port_watch.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>

namespace serial {

namespace {

constexpr DWORD text_length = 256;

// The COM port device interface, as Microsoft documents it (its header is the driver kit's).
constexpr GUID com_port_interface{
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

bool listed(const PortList &ports, const QString &name)
{
    return std::any_of(ports.begin(), ports.end(),
        [&](const PortInfo &p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
}

QString registry_text(HKEY key, const wchar_t *value)
{
    wchar_t text[text_length]{};
    DWORD type = 0;
    DWORD size = sizeof text - sizeof(wchar_t);
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return QString::fromWCharArray(text);
}

QString device_text(HDEVINFO set, SP_DEVINFO_DATA &device, DWORD property)
{
    wchar_t text[text_length]{};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE *>(text),
            sizeof text - sizeof(wchar_t), nullptr)
        || type != REG_SZ)
        return {};
    return QString::fromWCharArray(text);
}

// A USB device's instance ends with its serial number when it reports one; for one that does
// not, Windows makes up an instance with "&" in it, which names the socket, not the adapter.
QString usb_serial_number(const QString &instance)
{
    if (!instance.startsWith(QLatin1String("USB\\"), Qt::CaseInsensitive))
        return {};
    const QString last = instance.section(u'\\', -1);
    return last.contains(u'&') ? QString() : last;
}

QString instance_of(DEVINST node)
{
    wchar_t id[text_length]{};
    return CM_Get_Device_IDW(node, id, text_length - 1, 0) == CR_SUCCESS ? QString::fromWCharArray(id)
                                                                         : QString();
}

// The adapter's serial number: on the port's own device, or on the USB device whose function
// the port is (as with adapters whose driver adds a bus of its own).
QString serial_number_of(SP_DEVINFO_DATA &device)
{
    const QString own = usb_serial_number(instance_of(device.DevInst));
    if (!own.isEmpty())
        return own;
    DEVINST parent = 0;
    return CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS ? usb_serial_number(instance_of(parent))
                                                                   : QString();
}

QString description_of(HDEVINFO set, SP_DEVINFO_DATA &device, const QString &name)
{
    QString text = device_text(set, device, SPDRP_FRIENDLYNAME);
    if (text.isEmpty())
        text = device_text(set, device, SPDRP_DEVICEDESC);
    if (text.isEmpty())
        return {};
    const QString suffix = QStringLiteral("(%1)").arg(name);
    return text.contains(suffix, Qt::CaseInsensitive) ? text : text + u' ' + suffix;
}

void add_devices(const GUID &kind, DWORD flags, PortList &ports)
{
    const HDEVINFO set = SetupDiGetClassDevsW(&kind, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = registry_text(key, L"PortName");
        RegCloseKey(key);
        // The Ports class holds the printer ports too.
        if (!is_com_port_name(name) || listed(ports, name))
            continue;
        ports.push_back({name, serial_number_of(device), description_of(set, device, name)});
    }
    SetupDiDestroyDeviceInfoList(set);
}

void add_mapped_ports(PortList &ports)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t device[text_length]{};
        wchar_t name[text_length]{};
        DWORD device_length = text_length;
        DWORD type = 0;
        DWORD size = sizeof name - sizeof(wchar_t);
        const LONG result = RegEnumValueW(
            key, i, device, &device_length, nullptr, &type, reinterpret_cast<BYTE *>(name), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        const QString port = QString::fromWCharArray(name);
        if (result == ERROR_SUCCESS && type == REG_SZ && is_com_port_name(port) && !listed(ports, port))
            ports.push_back({port, {}, {}});
    }
    RegCloseKey(key);
}

} // namespace

PortList system_ports()
{
    PortList ports;
    add_devices(GUID_DEVCLASS_PORTS, DIGCF_PRESENT, ports);
    add_devices(com_port_interface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, ports);
    add_mapped_ports(ports);
    std::stable_sort(ports.begin(), ports.end(),
        [](const PortInfo &a, const PortInfo &b) { return port_name_less(a.name, b.name); });
    return ports;
}

} // namespace serial
