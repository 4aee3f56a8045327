#include "options.h"

#include "device/mem_config.h"
#include "device/mem_map.h"
#include "serial/tcp_line.h"

#include <algorithm>
#include <map>

namespace {

// A decimal number from `low` to `high`, digits only: no sign, no blanks around it.
std::optional<int> number_in(const QString &text, int low, int high)
{
    const bool digits = !text.isEmpty() && text.size() <= 9
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const int value = digits ? text.toInt() : -1;
    return digits && value >= low && value <= high ? std::optional(value) : std::nullopt;
}

// What --chip names: a chip number, or the bank and page of its cell.
struct ChipName {
    std::optional<int> chip;
    std::optional<device::BankPage> place;
};

std::optional<ChipName> chip_name(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() == 1) {
        const auto chip = number_in(text, 0, device::chip_count - 1);
        return chip ? std::optional(ChipName{chip, {}}) : std::nullopt;
    }
    const auto bank = parts.size() == 2 ? number_in(parts[0], 0, device::bank_count - 1) : std::nullopt;
    const auto page = parts.size() == 2 ? number_in(parts[1], 0, 7) : std::nullopt;
    if (!bank || !page)
        return std::nullopt;
    return ChipName{{}, device::BankPage{*bank, *page}};
}

// Sets what an option stands for from its value (empty for an option without one); false
// when the value is bad.
using Setter = bool (*)(ReadCommand &command, const QString &value, QStringList &chips);

struct Option {
    const char *name; // "--port"
    const char *short_name; // "-o", or nullptr
    const char *value; // what the value is called in the usage ("ПОРТ"); nullptr: none
    const char *help; // the usage's lines, '\n' between them
    const char *takes; // what a bad value should have been, for the message
    bool repeatable;
    Setter set;
};

// Every option of the command line, in the order of the usage text.
const Option options[] = {
    {"--port", nullptr, "ПОРТ",
        "порт платы: последовательный (/dev/ttyUSB0) или сетевой\n"
        "сервер tcp://УЗЕЛ:ПОРТ; обязателен",
        "путь к порту или tcp://УЗЕЛ:ПОРТ с портом от 1 до 65535", false,
        [](ReadCommand &c, const QString &v, QStringList &) {
            c.port = v;
            return !v.isEmpty() && (!serial::is_tcp_name(v) || serial::tcp_address(v));
        }},
    {"--config", nullptr, "N",
        "конфигурация памяти платы, 1..22, как в окне; обязательна,\n"
        "кроме --check",
        "номер конфигурации от 1 до 22", false,
        [](ReadCommand &c, const QString &v, QStringList &) {
            const auto n = number_in(v, 1, device::config_count);
            c.config_index = n.value_or(1) - 1;
            c.config_given = true;
            return n.has_value();
        }},
    {"--all", nullptr, nullptr, "все микросхемы ППЗУ конфигурации", nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.all = true;
            return true;
        }},
    {"--chip", nullptr, "C",
        "микросхема: её номер 0..15 или банк и страница её ячейки\n"
        "(3:0); можно несколько раз",
        "номер микросхемы 0..15 или БАНК:СТРАНИЦА", true,
        [](ReadCommand &, const QString &v, QStringList &chips) {
            chips.append(v);
            return chip_name(v).has_value();
        }},
    {"--check", nullptr, "ОБРАЗ",
        "сверить плату с полным образом: CRC каждой микросхемы\n"
        "и блока уставок считает плата, отличающееся читается\n"
        "целиком; отчёт в ОБРАЗ.check.txt",
        "имя файла полного образа", false,
        [](ReadCommand &c, const QString &v, QStringList &) {
            c.check = v;
            return !v.isEmpty();
        }},
    {"--setpoints", nullptr, nullptr, "блок уставок 173000-173036", nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.setpoints = true;
            return true;
        }},
    {"--output", "-o", "ФАЙЛ", "полный образ; отчёт о чтении рядом, в ФАЙЛ.txt", "имя файла", false,
        [](ReadCommand &c, const QString &v, QStringList &) {
            c.image = v;
            return !v.isEmpty();
        }},
    {"--bank-dir", nullptr, "КАТАЛОГ",
        "файлы банков, по одному на считанную микросхему, с\n"
        "именами, как их предлагает окно (konfig13_bank2_str0_...)",
        "имя каталога", false,
        [](ReadCommand &c, const QString &v, QStringList &) {
            c.bank_dir = v;
            return !v.isEmpty();
        }},
    {"--force", nullptr, nullptr, "заменять файлы, которые уже есть", nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.force = true;
            return true;
        }},
    {"--plain", nullptr, nullptr,
        "простое чтение, без проверки: клавиша раз в 50 мс, без\n"
        "суммы платы (банк за 17,6 с)",
        nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.plain = true;
            return true;
        }},
    {"--attempts", nullptr, "N",
        "сколько раз читать микросхему или половину блока уставок,\n"
        "пока сумма платы не сойдётся (1..9; по умолчанию 3)",
        "число чтений от 1 до 9", false,
        [](ReadCommand &c, const QString &v, QStringList &) {
            c.attempts = number_in(v, 1, 9).value_or(0);
            return c.attempts > 0;
        }},
    {"--keep-failed", nullptr, nullptr,
        "записать файлы и тогда, когда не всё проверено: то, что\n"
        "не прошло проверку, как пришло, не считанное стёртым;\n"
        "отчёт называет каждую микросхему",
        nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.keep_failed = true;
            return true;
        }},
    {"--quiet", "-q", nullptr, "без хода чтения: только ошибки", nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.quiet = true;
            return true;
        }},
    {"--help", "-h", nullptr, "эта справка", nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.help = true;
            return true;
        }},
    {"--version", nullptr, nullptr, "версия", nullptr, false,
        [](ReadCommand &c, const QString &, QStringList &) {
            c.version = true;
            return true;
        }},
};

const Option *find_option(const QString &name)
{
    const auto found = std::find_if(std::begin(options), std::end(options), [&](const Option &option) {
        return name == QLatin1String(option.name)
            || (option.short_name != nullptr && name == QLatin1String(option.short_name));
    });
    return found == std::end(options) ? nullptr : found;
}

constexpr int help_column = 24;

// "  -o, --output ФАЙЛ" or "  --all", padded to the column of the help text.
QString usage_line(const Option &option)
{
    QString line = QStringLiteral("  ");
    if (option.short_name != nullptr)
        line += QLatin1String(option.short_name) + QStringLiteral(", ");
    line += QLatin1String(option.name);
    if (option.value != nullptr)
        line += u' ' + QString::fromUtf8(option.value);
    // A name too wide for the column has its help on the next line.
    line = line.size() + 2 > help_column ? line + u'\n' + QString(help_column, u' ')
                                         : line.leftJustified(help_column);
    return line + QString::fromUtf8(option.help).replace(u'\n', u'\n' + QString(help_column, u' ')) + u'\n';
}

// The cell of `name` in configuration `index`, or 0 with `error` said.
std::int32_t cell_of(const ChipName &name, int index, QString &error)
{
    const device::MemMapTags tags = device::mem_map_tags(index);
    if (name.chip) {
        const auto tag = std::find_if(tags.begin(), tags.end(),
            [&](std::int32_t t) { return t != 0 && device::tag_chip(t) == *name.chip; });
        if (tag != tags.end())
            return *tag;
        error = QStringLiteral("в конфигурации %1 нет микросхемы %2").arg(index + 1).arg(*name.chip);
        return 0;
    }
    const int slot = device::slot_of(name.place->bank, name.place->page);
    if (device::slot_has_cell(slot) && tags[static_cast<std::size_t>(slot)] != 0)
        return tags[static_cast<std::size_t>(slot)];
    error = QStringLiteral("в конфигурации %1 нет микросхемы ППЗУ в банке %2 на странице %3")
                .arg(index + 1)
                .arg(name.place->bank)
                .arg(name.place->page);
    return 0;
}

// The cells that --chip names, in slot order and each once; false with `error` said.
bool resolve_chips(const QStringList &chips, ReadCommand &command, QString &error)
{
    for (const QString &text : chips) {
        const std::int32_t tag = cell_of(*chip_name(text), command.config_index, error);
        if (tag == 0)
            return false;
        if (std::find(command.cells.begin(), command.cells.end(), tag) == command.cells.end())
            command.cells.push_back(tag);
    }
    const device::MemMapTags tags = device::mem_map_tags(command.config_index);
    const auto slot
        = [&](std::int32_t tag) { return std::find(tags.begin(), tags.end(), tag) - tags.begin(); };
    std::sort(command.cells.begin(), command.cells.end(),
        [&](std::int32_t a, std::int32_t b) { return slot(a) < slot(b); });
    return true;
}

// What is wrong with the options given together, if anything; `given` counts each by its name.
QString combination_error(const std::map<QString, int> &given, const ReadCommand &command)
{
    const auto count = [&](const char *name) {
        const auto it = given.find(QLatin1String(name));
        return it == given.end() ? 0 : it->second;
    };
    if (count("--port") == 0)
        return QStringLiteral("не указан порт: --port ПОРТ");
    if (!command.check.isEmpty()) {
        for (const char *name : {"--all", "--chip", "--setpoints", "--output", "--bank-dir", "--force",
                 "--plain", "--keep-failed"}) {
            if (count(name) > 0)
                return QStringLiteral("--check и %1 вместе не указываются").arg(QLatin1String(name));
        }
        return {};
    }
    if (count("--config") == 0)
        return QStringLiteral("не указана конфигурация: --config N");
    if (!command.all && count("--chip") == 0 && !command.setpoints)
        return QStringLiteral("нечего читать: укажите --all, --chip или --setpoints");
    if (command.all && count("--chip") > 0)
        return QStringLiteral("--all и --chip вместе не указываются");
    if (command.image.isEmpty() && command.bank_dir.isEmpty())
        return QStringLiteral("некуда записать: укажите -o ФАЙЛ или --bank-dir КАТАЛОГ");
    if (command.setpoints && command.image.isEmpty())
        return QStringLiteral("блок уставок записывается только в полный образ: укажите -o ФАЙЛ");
    if (command.plain && command.attempts > 0)
        return QStringLiteral("--attempts и --plain вместе не указываются: простое чтение не проверяет");
    return {};
}

} // namespace

std::vector<std::int32_t> ReadCommand::cells_to_read() const
{
    if (!all)
        return cells;
    std::vector<std::int32_t> every;
    const device::MemMapTags tags = device::mem_map_tags(config_index);
    for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
         slot = device::first_tagged_slot(tags, slot + 1))
        every.push_back(tags[static_cast<std::size_t>(slot)]);
    return every;
}

QString usage_text()
{
    QString text = QStringLiteral(
        "Использование: velestra-read --port ПОРТ --config N (--all | --chip C... | --setpoints)\n"
        "                             (-o ФАЙЛ | --bank-dir КАТАЛОГ) [параметры]\n"
        "               velestra-read --port ПОРТ --check ОБРАЗ [--config N] [параметры]\n"
        "Считывает микросхемы ППЗУ и блок уставок платы «Электроника МС1201» через её\n"
        "пультовый ODT, как «Считать матобеспечение» в окне Велестры, с проверкой по\n"
        "сумме платы, и записывает полный образ с отчётом о чтении рядом. С --check\n"
        "сверяет плату с сохранённым образом, как «Сверить с образом…» в окне.\n\n");
    for (const Option &option : options)
        text += usage_line(option);
    return text
        + QStringLiteral("\nХод чтения идёт в стандартный поток ошибок: на терминале одной строкой, иначе\n"
                         "строкой на микросхему и раз в несколько секунд.\n"
                         "Ctrl+C (SIGINT) и SIGTERM прерывают чтение, как «Прервать» в окне: программа\n"
                         "ждёт, пока плата дошлёт начатое и вернётся к приглашению; второй Ctrl+C\n"
                         "выходит сразу. Прерванное чтение записывает файлы только с --keep-failed.\n\n"
                         "Итог сверки идёт в стандартный вывод и в отчёт ОБРАЗ.check.txt (он\n"
                         "заменяется, если есть).\n\n"
                         "Коды выхода: 0 всё проверено (--plain: считано) и записано, с --check плата\n"
                         "совпадает с образом; 1 что-то не прошло проверку, или файл не записался, с\n"
                         "--check плата отличается или сверено не всё; 2 неверная командная строка\n"
                         "или образ не годится; 3 порт не открылся или потерян; 4 плата не отвечает;\n"
                         "130 и 143 чтение прервано сигналом SIGINT или SIGTERM.\n");
}

bool take_image_configuration(ReadCommand &command, const image::ImageContents &image, QString &error)
{
    const int image_index = image.header[0];
    if (command.config_given && command.config_index != image_index) {
        error = QStringLiteral("образ %1 снят с конфигурации %2, а указана --config %3")
                    .arg(command.check)
                    .arg(image_index + 1)
                    .arg(command.config_index + 1);
        return false;
    }
    command.config_index = image_index;
    return true;
}

std::optional<ReadCommand> parse_command(const QStringList &arguments, QString &error)
{
    ReadCommand command;
    std::map<QString, int> given;
    QStringList chips;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // "--name=value" as well as "--name value".
        const QString &argument = arguments[i];
        const qsizetype equals = argument.startsWith(QLatin1String("--")) ? argument.indexOf(u'=') : -1;
        const QString name = equals < 0 ? argument : argument.left(equals);
        const Option *option = find_option(name);
        if (option == nullptr) {
            error = name.startsWith(u'-') ? QStringLiteral("неизвестный параметр «%1»").arg(name)
                                          : QStringLiteral("лишний аргумент «%1»").arg(name);
            return std::nullopt;
        }
        const QString long_name = QLatin1String(option->name);
        if (++given[long_name] > 1 && !option->repeatable) {
            error = QStringLiteral("%1 указан дважды").arg(long_name);
            return std::nullopt;
        }
        QString value;
        if (option->value != nullptr) {
            if (equals < 0 && i + 1 >= arguments.size()) {
                error = QStringLiteral("у параметра %1 нет значения").arg(name);
                return std::nullopt;
            }
            value = equals < 0 ? arguments[++i] : argument.mid(equals + 1);
        } else if (equals >= 0) {
            error = QStringLiteral("параметр %1 не принимает значения").arg(name);
            return std::nullopt;
        }
        if (!option->set(command, value, chips)) {
            error
                = QStringLiteral("%1 ждёт %2, а не «%3»").arg(name, QString::fromUtf8(option->takes), value);
            return std::nullopt;
        }
    }
    if (command.help || command.version)
        return command;
    error = combination_error(given, command);
    if (!error.isEmpty() || !resolve_chips(chips, command, error))
        return std::nullopt;
    if (command.all && command.cells_to_read().empty()) {
        error = QStringLiteral("в конфигурации %1 нет микросхем ППЗУ").arg(command.config_index + 1);
        return std::nullopt;
    }
    return command;
}
