#include "app/command_line.h"

#include "device/mem_config.h"

namespace app {

CommandLine parse_command_line(const QStringList &arguments)
{
    CommandLine options;
    options.bank_file = !arguments.isEmpty() && arguments.first() == QLatin1String("-f");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == QLatin1String("--sim")) {
            options.sim = true;
        } else if (argument == QLatin1String("--port") && has_value) {
            options.ports.append(arguments[++i]);
        } else if (argument == QLatin1String("--sim-config") && has_value) {
            bool number = false;
            const int item = arguments[++i].toInt(&number);
            if (number && item >= 1 && item <= device::config_count) {
                options.sim = true;
                options.sim_config = item;
            }
        }
    }
    return options;
}

} // namespace app
