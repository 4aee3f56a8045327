#include "options.h"

#include "device/mem_config.h"
#include "sim/rom_source.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <string_view>

namespace {

bool to_int(const std::string &text, long long &value, int base = 10)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, base);
    return result.ec == std::errc() && result.ptr == end;
}

// A decimal number from `low` to `high` into `out`.
template <typename T> bool number_in(const std::string &text, long long low, long long high, T &out)
{
    long long value = 0;
    if (!to_int(text, value) || value < low || value > high) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

bool to_fraction(const std::string &text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= 0 && value <= 1;
}

bool parse_setpoints(const std::string &text, std::array<std::uint16_t, device::setpoint_words> &words)
{
    std::size_t k = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        long long value = 0;
        if (k >= words.size() || !to_int(text.substr(start, comma - start), value, 8) || value < 0
            || value > 0177777) {
            return false;
        }
        words[k++] = static_cast<std::uint16_t>(value);
        start = comma + 1;
    }
    return true;
}

// The last `count` fields of `text` split at ':', in order, after what comes before them (which
// may hold ':' itself). False when there are fewer.
bool split_tail(const std::string &text, std::size_t count, std::string &head, std::vector<std::string> &tail)
{
    head = text;
    tail.assign(count, {});
    for (std::size_t k = count; k-- > 0;) {
        const std::size_t colon = head.rfind(':');
        if (colon == std::string::npos) {
            return false;
        }
        tail[k] = head.substr(colon + 1);
        head.erase(colon);
    }
    return true;
}

// "TEXT:K:N", and with `changed` "TEXT:K:N:C", C one character or its code in octal.
bool parse_key_fault(const std::string &text, bool changed, sim::KeyFault &key)
{
    std::vector<std::string> fields;
    if (!split_tail(text, changed ? 3 : 2, key.after, fields) || key.after.empty()
        || !number_in(fields[0], 1, INT64_MAX, key.occurrence)
        || !number_in(fields[1], 1, INT64_MAX, key.nth)) {
        return false;
    }
    if (!changed) {
        return true;
    }
    long long code = 0;
    if (fields[2].size() == 1) {
        code = static_cast<unsigned char>(fields[2][0]);
    } else if (!to_int(fields[2], code, 8) || code < 0 || code > 0377) {
        return false;
    }
    key.becomes = static_cast<std::uint8_t>(code);
    return true;
}

// "B:N": N bytes (1 or more) from byte B of a run's output (0 = the first).
bool parse_stretch(const std::string &text, sim::OutputStretch &stretch)
{
    std::string offset;
    std::vector<std::string> count;
    return split_tail(text, 1, offset, count) && number_in(offset, 0, INT64_MAX, stretch.offset)
        && number_in(count[0], 1, INT64_MAX, stretch.count);
}

// Sets what an option stands for from its value (empty for an option without one). False when
// the value is bad.
using Setter = bool (*)(SimCommand &command, const std::string &value);

struct Option {
    std::string_view name; // "--link"
    std::string_view short_name; // "-h", or empty
    std::string_view value; // what the value is called in the usage ("PATH"); empty: none
    std::string_view help; // the usage's lines, '\n' between them
    Setter set;
};

constexpr long long max_uint32 = 0xFFFFFFFF;

// Every option of the command line, in the order of the usage text.
const Option options[] = {
    {"--link", {}, "PATH", "also make PATH a symlink to the pseudo-terminal",
        [](SimCommand &c, const std::string &v) {
            c.link = v;
            return !v.empty();
        }},
    {"--device", {}, "DEV", "play the board on serial device DEV (9600 8N1) instead",
        [](SimCommand &c, const std::string &v) {
            c.device = v;
            return !v.empty();
        }},
    {"--config", {}, "N", "memory configuration 1..22 (default 1, or the image's)",
        [](SimCommand &c, const std::string &v) { return number_in(v, 1, device::config_count, c.config); }},
    {"--rom-dir", {}, "DIR", "ROM chips from DIR/chip00.bin .. chip15.bin (8192 bytes each)",
        [](SimCommand &c, const std::string &v) {
            c.rom_dir = v;
            return !v.empty();
        }},
    {"--image", {}, "FILE", "ROM chips, setpoints and configuration from a full image file",
        [](SimCommand &c, const std::string &v) {
            c.image = v;
            return !v.empty();
        }},
    {"--synthetic", {}, {}, "built-in synthetic firmware (the default)",
        [](SimCommand &, const std::string &) { return true; }},
    {"--erased-chips", {}, {},
        "a --rom-dir without any chip file is a board of erased\n"
        "chips (else it is refused)",
        [](SimCommand &c, const std::string &) {
            c.erased_ok = true;
            return true;
        }},
    {"--erase-upper-halves", {}, {}, "the upper half of every chip erased (0xFF)",
        [](SimCommand &c, const std::string &) {
            c.erase_upper_halves = true;
            return true;
        }},
    {"--setpoints", {}, "W,W,...", "up to 16 octal words at 173000..173036",
        [](SimCommand &c, const std::string &v) {
            std::array<std::uint16_t, device::setpoint_words> words{};
            c.setpoints = words;
            return parse_setpoints(v, *c.setpoints);
        }},
    {"--dialect", {}, "D", "console ODT: 055 (default), 279 or lsi11",
        [](SimCommand &c, const std::string &v) {
            c.board.dialect = v == "055" ? sim::Dialect::rom055
                : v == "279"             ? sim::Dialect::rom279
                                         : sim::Dialect::lsi11;
            return v == "055" || v == "279" || v == "lsi11";
        }},
    {"--tcp", {}, "PORT",
        "serve the board on TCP port PORT instead (0: any free one;\n"
        "its name is printed), one client at a time, raw bytes",
        [](SimCommand &c, const std::string &v) { return number_in(v, 0, 65535, c.tcp_port); }},
    {"--tcp-host", {}, "HOST", "the address --tcp listens on (default 127.0.0.1)",
        [](SimCommand &c, const std::string &v) {
            c.tcp_host = v;
            return !v.empty();
        }},
    {"--tcp-delay", {}, "MS",
        "with --tcp: MS ms more each way, as a slow network\nadds (0..10000; default 0)",
        [](SimCommand &c, const std::string &v) { return number_in(v, 0, 10000, c.board.network_delay_ms); }},
    {"--unpaced", {}, {}, "send as fast as the host takes it (default: 9600 baud)",
        [](SimCommand &c, const std::string &) {
            c.board.paced = false;
            return true;
        }},
    {"--latency", {}, "MS",
        "hand the board's output over in bursts, as a USB adapter\n"
        "with an MS ms latency timer does (1..255; default: at once)",
        [](SimCommand &c, const std::string &v) { return number_in(v, 1, 255, c.board.adapter_latency_ms); }},
    {"--silent-after", {}, "N", "fault: send nothing after N bytes of program output",
        [](SimCommand &c, const std::string &v) {
            return number_in(v, 0, INT64_MAX, c.board.faults.silent_after);
        }},
    {"--flip", {}, "F", "fault: flip one bit in a fraction F of program output bytes",
        [](SimCommand &c, const std::string &v) { return to_fraction(v, c.board.faults.flip_fraction); }},
    {"--drop", {}, "F", "fault: lose a fraction F of program output bytes",
        [](SimCommand &c, const std::string &v) { return to_fraction(v, c.board.faults.drop_fraction); }},
    {"--zero-bytes", {}, "B:N",
        "fault: N bytes of program output from byte B on (0 = the\n"
        "first after the \"P\") sent as 0x00, as a line break gives",
        [](SimCommand &c, const std::string &v) { return parse_stretch(v, c.board.faults.zeroed); }},
    {"--double-bytes", {}, "B:N", "fault: N bytes of program output from byte B on each\nsent twice",
        [](SimCommand &c, const std::string &v) { return parse_stretch(v, c.board.faults.doubled); }},
    {"--fault-run", {}, "N", "the output faults above only in the Nth program run\n(1 = the first)",
        [](SimCommand &c, const std::string &v) { return number_in(v, 1, max_uint32, c.board.faults.run); }},
    {"--fault-chip", {}, "C", "... only in runs that read ROM chip C (0..15)",
        [](SimCommand &c, const std::string &v) {
            return number_in(v, 0, device::chip_count - 1, c.board.faults.chip);
        }},
    {"--no-marker", {}, {}, "fault: the echo of \"P\" that starts a program is lost",
        [](SimCommand &c, const std::string &) {
            c.board.faults.no_marker = true;
            return true;
        }},
    {"--mute-at-write", {}, "N",
        "fault: from the Nth write to the setpoint block on, send\n"
        "nothing (1 = the first)",
        [](SimCommand &c, const std::string &v) {
            return number_in(v, 1, INT64_MAX, c.board.faults.mute_at_setpoint_write);
        }},
    {"--mute-at-key", {}, "TEXT:K:N",
        "fault: from the Nth key typed after the Kth time TEXT\n"
        "was typed on, send nothing, its answer included",
        [](SimCommand &c, const std::string &v) {
            sim::KeyFault &key = c.board.faults.keys.emplace_back();
            key.mutes = true;
            return parse_key_fault(v, false, key);
        }},
    {"--mute-ms", {}, "MS", "... for MS ms of board time only (default: for good)",
        [](SimCommand &c, const std::string &v) {
            std::uint64_t ms = 0;
            const bool ok = number_in(v, 1, INT64_MAX / 1'000'000, ms);
            c.board.faults.mute_ns = ms * 1'000'000;
            return ok;
        }},
    {"--lose-key", {}, "TEXT:K:N",
        "fault: the Nth key typed after the Kth time TEXT was\n"
        "typed never reaches the console (may be repeated)",
        [](SimCommand &c, const std::string &v) {
            return parse_key_fault(v, false, c.board.faults.keys.emplace_back());
        }},
    {"--change-key", {}, "TEXT:K:N:C",
        "fault: ... reaches it as C (a character, or its code in\n"
        "octal: 015 is CR; may be repeated)",
        [](SimCommand &c, const std::string &v) {
            return parse_key_fault(v, true, c.board.faults.keys.emplace_back());
        }},
    {"--seed", {}, "N", "seed of the fault choices (default 1)",
        [](SimCommand &c, const std::string &v) { return number_in(v, 0, INT64_MAX, c.board.faults.seed); }},
    {"--help", "-h", {}, "this text",
        [](SimCommand &c, const std::string &) {
            c.help = true;
            return true;
        }},
    {"--version", {}, {}, "the version",
        [](SimCommand &c, const std::string &) {
            c.version = true;
            return true;
        }},
};

// Options of which one at most may be given, and that one once.
const std::vector<std::vector<std::string_view>> one_of = {
    {"--rom-dir", "--image", "--synthetic"},
    {"--config"},
    {"--link", "--device", "--tcp"},
};

// Options that mean something only beside another.
const std::pair<std::string_view, std::string_view> only_with[] = {
    {"--tcp-host", "--tcp"},
    {"--tcp-delay", "--tcp"},
    {"--erased-chips", "--rom-dir"},
};

// What is wrong with the options given together, if anything; `given` counts each by its name.
std::string combination_error(const std::map<std::string_view, int> &given)
{
    const auto count = [&](std::string_view name) {
        const auto it = given.find(name);
        return it == given.end() ? 0 : it->second;
    };
    for (const auto &group : one_of) {
        std::string names;
        int total = 0;
        for (const std::string_view name : group) {
            total += count(name);
            if (count(name) > 0) {
                names += std::string(names.empty() ? "" : " and ") + std::string(name);
            }
        }
        if (total > 1) {
            return names.find(" and ") == std::string::npos ? names + " given more than once"
                                                            : names + " cannot be given together";
        }
    }
    for (const auto &[option, needed] : only_with) {
        if (count(option) > 0 && count(needed) == 0) {
            return std::string(option) + " needs " + std::string(needed);
        }
    }
    return {};
}

const Option *find_option(const std::string &arg)
{
    for (const Option &option : options) {
        if (arg == option.name || (!option.short_name.empty() && arg == option.short_name)) {
            return &option;
        }
    }
    return nullptr;
}

constexpr std::size_t help_column = 23;

// "  -h, --help" or "  --link PATH", padded to the column of the help text.
std::string usage_line(const Option &option)
{
    std::string line = "  ";
    if (!option.short_name.empty()) {
        line += std::string(option.short_name) + ", ";
    }
    line += option.name;
    if (!option.value.empty()) {
        line += ' ';
        line += option.value;
    }
    // A name too wide for the column has its help on the next line.
    if (line.size() + 2 > help_column) {
        line += '\n';
        line += std::string(help_column, ' ');
    } else {
        line.resize(help_column, ' ');
    }
    std::string_view help = option.help;
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
        line += help.substr(0, end);
        line += '\n' + std::string(help_column, ' ');
        help.remove_prefix(end + 1);
    }
    return line += std::string(help) + '\n';
}

} // namespace

std::string usage_text()
{
    std::string text = R"(Usage: ms1201-sim [options]
Plays an МС1201.02 board with its console ODT on a pseudo-terminal (its path
is printed), on a serial line or on a TCP port, for the tool to talk to.

)";
    for (const Option &option : options) {
        text += usage_line(option);
    }
    return text + R"(
On the way out it prints how many of the host's bytes the console's receiver
lost, each overwritten by the next before the console read it.

Exit status: 0 stopped by SIGINT, SIGTERM or SIGHUP; 1 the pseudo-terminal, the
link, the TCP port or the line failed (a hang-up of --device included); 2 a bad
option, or a ROM source that cannot be read.
)";
}

std::optional<SimCommand> parse_command(const std::vector<std::string> &args, std::string &error)
{
    SimCommand command;
    std::map<std::string_view, int> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const Option *option = find_option(arg);
        if (!option) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        ++given[option->name];
        std::string value;
        if (!option->value.empty()) {
            if (i + 1 >= args.size()) {
                error = "missing value for " + arg;
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!option->set(command, value)) {
            error = "bad value '" + value + "' for " + arg;
            return std::nullopt;
        }
    }
    error = combination_error(given);
    if (!error.empty()) {
        return std::nullopt;
    }
    return command;
}

bool load_contents(SimCommand &command, std::string &error)
{
    sim::BoardContents &contents = command.board.contents;
    int config_index = command.config > 0 ? command.config - 1 : 0;
    if (!command.image.empty()) {
        const auto image = sim::load_image_file(command.image, error);
        if (!image) {
            return false;
        }
        contents.rom = image->rom;
        contents.setpoints = image->setpoints;
        if (command.config == 0) {
            config_index = image->config_index;
        }
    } else if (!command.rom_dir.empty()) {
        contents.rom = sim::load_rom_folder(command.rom_dir, command.erased_ok, error);
        if (contents.rom.empty()) {
            return false;
        }
    } else {
        contents = sim::synthetic_contents(config_index);
    }
    if (command.erase_upper_halves) {
        sim::erase_upper_halves(contents.rom);
    }
    if (command.setpoints) {
        contents.setpoints = *command.setpoints;
    }
    const auto &record = device::mem_config()[static_cast<std::size_t>(config_index)];
    std::copy(record.begin(), record.end(), contents.config.begin());
    return true;
}
