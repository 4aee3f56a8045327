#include "app/command_line.h"

namespace app {

CommandLine parse_command_line(const QStringList &arguments)
{
    CommandLine options;
    options.bank_file = !arguments.isEmpty() && arguments.first() == QLatin1String("-f");
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--port"))
            options.ports.append(arguments[++i]);
    }
    return options;
}

} // namespace app
