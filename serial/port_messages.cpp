#include "serial/port_messages.h"

namespace serial {

PortMessage open_failure_message(OpenFailure failure, const QString &port, const QString &system_reason)
{
    switch (failure) {
    case OpenFailure::busy:
        return {QStringLiteral("Порт %1 занят другой программой").arg(port),
            QStringLiteral("Порт %1 занят другой программой.\nЗакройте её и выберите порт снова.").arg(port)};
    case OpenFailure::no_device:
        return {QStringLiteral("Нет устройства %1").arg(port),
            QStringLiteral("Нет устройства %1: адаптер не подключён или порт назван неверно.").arg(port)};
    case OpenFailure::no_permission:
#ifdef Q_OS_LINUX
        return {QStringLiteral("Нет прав на порт %1: нужна группа dialout").arg(port),
            QStringLiteral("Нет прав на порт %1.\nДобавьте пользователя в группу dialout "
                           "(sudo usermod -aG dialout $USER) и войдите в систему снова.")
                .arg(port)};
#else
        return {QStringLiteral("Нет прав на порт %1").arg(port),
            QStringLiteral("Нет прав на порт %1.").arg(port)};
#endif
    case OpenFailure::none:
    case OpenFailure::other:
        break;
    }
    const QString text = QStringLiteral("Порт %1 не открылся: %2").arg(port, system_reason);
    return {text, text};
}

QString lamp_text(const QString &state, const QString &open_port, const QString &detail)
{
    QString text = open_port.isEmpty() ? state : state + QStringLiteral(": ") + open_port;
    if (!detail.isEmpty())
        text += u'\n' + detail;
    return text;
}

PortMessage lost_port_message(const QString &port)
{
    // A network port is not watched for: nothing tells when its server is back.
    if (is_tcp_name(port))
        return {QStringLiteral("Порт %1 потерян: сервер закрыл соединение").arg(port),
            QStringLiteral("Сервер %1 закрыл соединение, или сеть пропала.\n"
                           "Когда сервер будет доступен, выберите порт снова.")
                .arg(port)};
    return {QStringLiteral("Порт %1 потерян: адаптер отключён").arg(port),
        QStringLiteral("Адаптер порта %1 отключён или пропал из системы.\n"
                       "Когда он вернётся, порт откроется снова.")
            .arg(port)};
}

} // namespace serial
