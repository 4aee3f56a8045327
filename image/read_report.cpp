#include "image/read_report.h"

#include "device/mem_map.h"
#include "device/octal_word.h"
#include "image/file_load.h"
#include "image/image_record.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace image {

namespace {

const QString title = QStringLiteral("Velestra: отчёт о чтении");
const QString chip_header = QStringLiteral("Микросхема  Банк  Стр.  CRC платы  Попыток  Секунд  Состояние");
const QString crc_label = QStringLiteral("CRC образа: ");
const QString mode_label = QStringLiteral("Режим: ");
const QString fault_separator = QStringLiteral(": ");

QString setpoint_half_label(device::SetpointHalf half)
{
    return QStringLiteral("Блок уставок ") + device::setpoint_half_range(half) + QStringLiteral(": ");
}

const std::array<QString, 2> setpoint_halves{
    setpoint_half_label(device::SetpointHalf::low), setpoint_half_label(device::SetpointHalf::high)};
const QString date_format = QStringLiteral("yyyy-MM-dd HH:mm:ss");

constexpr std::array<ReadState, 5> states{
    ReadState::not_read, ReadState::read, ReadState::verified, ReadState::failed, ReadState::cut_short};

constexpr std::array<ReadMode, 3> modes{ReadMode::verified, ReadMode::plain, ReadMode::mixed};

QString mode_text(ReadMode mode)
{
    switch (mode) {
    case ReadMode::verified:
        return QStringLiteral("с проверкой");
    case ReadMode::plain:
        return QStringLiteral("без проверки");
    case ReadMode::mixed:
        return QStringLiteral("с проверкой и без неё");
    }
    return {};
}

QString field(const QString &text, int width)
{
    return text.rightJustified(width);
}

QString octal6(std::uint16_t value)
{
    return QString::number(value, 8).rightJustified(6, u'0');
}

// A state with its reason: "не прошла проверку: контрольная сумма не сошлась".
QString state_with_fault(const QString &state, const QString &fault)
{
    return fault.isEmpty() ? state : state + fault_separator + fault;
}

// The state and the reason of `text`, read with `words`.
std::optional<std::pair<ReadState, QString>> state_of(const QString &text, QString (*words)(ReadState))
{
    const qsizetype split = text.indexOf(fault_separator);
    const QString state = split < 0 ? text : text.left(split);
    for (ReadState candidate : states) {
        if (words(candidate) == state)
            return std::pair{candidate, split < 0 ? QString() : text.mid(split + fault_separator.size())};
    }
    return std::nullopt;
}

std::optional<QString> value_after(const QStringList &lines, const QString &label)
{
    for (const QString &line : lines) {
        if (line.startsWith(label))
            return line.mid(label.size());
    }
    return std::nullopt;
}

bool was_read(ReadState state)
{
    return state == ReadState::read || state == ReadState::verified || state == ReadState::failed;
}

} // namespace

QString chip_state_text(ReadState state)
{
    switch (state) {
    case ReadState::not_read:
        return QStringLiteral("не считана");
    case ReadState::read:
        return QStringLiteral("считана без проверки");
    case ReadState::verified:
        return QStringLiteral("проверена");
    case ReadState::failed:
        return QStringLiteral("не прошла проверку");
    case ReadState::cut_short:
        return QStringLiteral("чтение прервано");
    }
    return {};
}

QString setpoint_state_text(ReadState state)
{
    switch (state) {
    case ReadState::not_read:
        return QStringLiteral("не считан");
    case ReadState::read:
        return QStringLiteral("считан без проверки");
    case ReadState::verified:
        return QStringLiteral("проверен");
    case ReadState::failed:
        return QStringLiteral("не прошёл проверку");
    case ReadState::cut_short:
        return QStringLiteral("чтение прервано");
    }
    return {};
}

QString format_read_report(const ReadReport &report)
{
    QString text = title + u'\n';
    text += QStringLiteral("Образ: ") + report.image_name + u'\n';
    if (report.image_crc)
        text += crc_label + octal6(*report.image_crc) + u'\n';
    text += QStringLiteral("Дата: ") + report.when.toString(date_format) + u'\n';
    text += QStringLiteral("Порт: ") + report.port + u'\n';
    text += QStringLiteral("Конфигурация: %1\n").arg(report.configuration);
    text += mode_label + mode_text(report.mode) + QStringLiteral("\n\n");
    text += chip_header + u'\n';
    int read = 0;
    int verified = 0;
    for (const ChipReadRecord &chip : report.chips) {
        read += was_read(chip.state) ? 1 : 0;
        verified += chip.state == ReadState::verified ? 1 : 0;
        const QString crc = chip.board_crc ? octal6(*chip.board_crc) : QStringLiteral("-");
        const QString seconds = chip.seconds ? QString::number(*chip.seconds, 'f', 1) : QStringLiteral("-");
        text += field(QString::number(chip.chip), 10) + field(QString::number(chip.bank), 6)
            + field(QString::number(chip.page), 6) + field(crc, 11) + field(QString::number(chip.attempts), 9)
            + field(seconds, 8) + QStringLiteral("  ")
            + state_with_fault(chip_state_text(chip.state), chip.fault) + u'\n';
    }
    text += u'\n';
    for (std::size_t half = 0; half < 2; ++half)
        text += setpoint_halves[half]
            + state_with_fault(setpoint_state_text(report.setpoints[half]), report.setpoint_faults[half])
            + u'\n';
    text += QStringLiteral("Итого: считано микросхем %1 из %2, проверено %3\n")
                .arg(read)
                .arg(report.chips.size())
                .arg(verified);
    return text;
}

std::optional<ReadReport> parse_read_report(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    if (lines.isEmpty() || lines.first() != title)
        return std::nullopt;
    ReadReport report;
    report.image_name = value_after(lines, QStringLiteral("Образ: ")).value_or(QString());
    if (const std::optional<QString> crc = value_after(lines, crc_label)) {
        bool ok = false;
        report.image_crc = static_cast<std::uint16_t>(crc->toUInt(&ok, 8));
        if (!ok || crc->size() != 6)
            return std::nullopt;
    }
    report.when = QDateTime::fromString(
        value_after(lines, QStringLiteral("Дата: ")).value_or(QString()), date_format);
    report.port = value_after(lines, QStringLiteral("Порт: ")).value_or(QString());
    bool ok = false;
    report.configuration
        = value_after(lines, QStringLiteral("Конфигурация: ")).value_or(QString()).toInt(&ok);
    if (!ok)
        return std::nullopt;
    const QString mode = value_after(lines, mode_label).value_or(QString());
    const auto *found
        = std::find_if(modes.begin(), modes.end(), [&](ReadMode m) { return mode_text(m) == mode; });
    if (found == modes.end())
        return std::nullopt;
    report.mode = *found;
    const qsizetype header = lines.indexOf(chip_header);
    if (header < 0)
        return std::nullopt;
    static const QRegularExpression row(
        QStringLiteral("^ *(\\d+) +(\\d+) +(\\d+) +([0-7]{6}|-) +(\\d+) +([\\d.]+|-)  (.+)$"));
    for (qsizetype i = header + 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const QRegularExpressionMatch match = row.match(lines[i]);
        const auto state = match.hasMatch() ? state_of(match.captured(7), chip_state_text) : std::nullopt;
        if (!state)
            return std::nullopt;
        ChipReadRecord chip;
        chip.chip = match.captured(1).toInt();
        chip.bank = match.captured(2).toInt();
        chip.page = match.captured(3).toInt();
        if (match.captured(4) != QStringLiteral("-"))
            chip.board_crc = static_cast<std::uint16_t>(match.captured(4).toUInt(nullptr, 8));
        chip.attempts = match.captured(5).toInt();
        if (match.captured(6) != QStringLiteral("-"))
            chip.seconds = match.captured(6).toDouble();
        chip.state = state->first;
        chip.fault = state->second;
        report.chips.push_back(chip);
    }
    for (std::size_t half = 0; half < 2; ++half) {
        const std::optional<QString> line = value_after(lines, setpoint_halves[half]);
        const auto state = line ? state_of(*line, setpoint_state_text) : std::nullopt;
        if (!state)
            return std::nullopt;
        report.setpoints[half] = state->first;
        report.setpoint_faults[half] = state->second;
    }
    return report;
}

QString read_report_path(const QString &image_path)
{
    return image_path + QStringLiteral(".txt");
}

ReadReport read_report_of(const device::DeviceStore &store, const ReportContext &context)
{
    ReadReport report;
    report.image_name = context.image_name;
    report.image_crc = context.image_crc;
    report.port = store.read_port;
    report.configuration = store.configuration() + 1;
    std::optional<device::ReadTime> last_end;
    bool plain = false;
    bool checked = false;
    const auto note = [&](ReadState state, const device::ReadRecord &record) {
        plain = plain || state == ReadState::read;
        checked = checked || state == ReadState::verified || state == ReadState::failed;
        if (record.ended && record.ended_at && (!last_end || *record.ended_at > *last_end))
            last_end = record.ended_at;
    };
    const device::MemMapTags tags = device::mem_map_tags(store.configuration());
    for (int slot = device::first_tagged_slot(tags, 0); slot >= 0;
         slot = device::first_tagged_slot(tags, slot + 1)) {
        const int c = device::tag_chip(tags[slot]);
        const device::ReadRecord &record = store.chip_reads[c];
        ChipReadRecord chip{c, device::tag_bank(tags[slot]), device::tag_page(tags[slot]),
            store.chip_state(c), std::nullopt, record.attempts, record.seconds(), store.rom_failure[c]};
        if (chip.state == ReadState::verified || (chip.state == ReadState::failed && store.rom_loaded[c]))
            chip.board_crc = store.rom_board_crc[c];
        note(chip.state, record);
        report.chips.push_back(chip);
    }
    for (const auto half : {device::SetpointHalf::low, device::SetpointHalf::high}) {
        const auto h = static_cast<std::size_t>(half);
        report.setpoints[h] = store.setpoint_state(half);
        report.setpoint_faults[h] = store.setpoint_failure[h];
        note(report.setpoints[h], store.setpoint_reads[h]);
    }
    if (plain || checked)
        report.mode = plain && checked ? ReadMode::mixed : (plain ? ReadMode::plain : ReadMode::verified);
    else
        report.mode = context.verified_setting ? ReadMode::verified : ReadMode::plain;
    report.when = last_end
        ? context.wall_now.addMSecs(
            -std::chrono::duration_cast<std::chrono::milliseconds>(context.clock_now - *last_end).count())
        : context.wall_now;
    return report;
}

FileStatus save_read_report(
    const QString &image_path, const device::DeviceStore &store, ReportContext context)
{
    const LoadedFile image = load_file(image_path, max_image_file);
    if (image.ok())
        context.image_crc = crc16_umts(byte_span(image.bytes));
    context.image_name = QFileInfo(image_path).fileName();
    const QByteArray text = format_read_report(read_report_of(store, context)).toUtf8();
    return write_file(read_report_path(image_path), byte_span(text));
}

} // namespace image
