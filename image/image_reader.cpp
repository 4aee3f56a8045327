#include "image/image_reader.h"

#include "device/mem_config.h"

#include <algorithm>

namespace image {

namespace {

QString hex(std::uint32_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

QString type_name(std::uint8_t type)
{
    switch (type) {
    case rec_block_start:
        return QStringLiteral("rec_block_start");
    case rec_data:
        return QStringLiteral("rec_data");
    case rec_block_end:
        return QStringLiteral("rec_block_end");
    case rec_end:
        return QStringLiteral("rec_end");
    case rec_half_start:
        return QStringLiteral("rec_half_start");
    }
    return QStringLiteral("type %1").arg(type);
}

bool known_type(std::uint8_t type)
{
    return type == rec_block_start || type == rec_data || type == rec_block_end || type == rec_end
        || type == rec_half_start;
}

std::uint16_t get_be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

using HeaderWords = std::array<std::uint16_t, device::header_words>;

// The first word the format fixes and this header breaks, said in a line; empty when all hold.
// Word 0 is a configuration index, 16 is always 10, 255 the sum; the writer leaves all others 0.
QString wrong_header_word(const HeaderWords &words)
{
    const auto octal = [](std::uint16_t word) { return device::oct_str(word); };
    if (words[0] >= device::config_count)
        return QStringLiteral("header word 0 is %1 (octal): configuration index %2 out of range 0-%3")
            .arg(octal(words[0]))
            .arg(words[0])
            .arg(device::config_count - 1);
    if (words[16] != header_word16)
        return QStringLiteral("header word 16 is %1 (octal), always %2 in a saved file")
            .arg(octal(words[16]), octal(header_word16));
    for (int k = 1; k < device::header_words - 1; ++k) {
        if (k != 16 && words[k] != 0)
            return QStringLiteral("header word %1 is %2 (octal), always 0 in a saved file")
                .arg(k)
                .arg(octal(words[k]));
    }
    const std::uint16_t sum = header_sum(words);
    if (words[255] != sum)
        return QStringLiteral("header word 255 is %1 (octal), but words 0-254 sum to %2")
            .arg(octal(words[255]), octal(sum));
    return {};
}

// Walks the file along the layout that the writer follows, record by record.
class ImageChecker {
public:
    explicit ImageChecker(std::span<const std::uint8_t> file)
        : file_(file)
    {
    }

    DecodedImage run()
    {
        if (read_half(0) && read_half(1) && expect(rec_end, 0, 0) && check_tail())
            result_.contents.header = header_words();
        return std::move(result_);
    }

private:
    // Half 0 fills the areas; half 1 must carry the very same bytes.
    bool read_half(int half)
    {
        const HalfLayout &at = half_layout[half];
        return expect(rec_half_start, at.half_start, 0)
            && read_block(at.header, header_, half, QStringLiteral("header block"))
            && (half == 1 || check_header_words())
            && read_block(at.setpoints, result_.contents.setpoints, half, QStringLiteral("setpoint block"))
            && read_block(at.rom, result_.contents.rom, half, QStringLiteral("ROM"));
    }

    bool read_block(std::uint32_t address, std::span<std::uint8_t> area, int half, const QString &name)
    {
        for (std::size_t offset = 0; offset < area.size(); offset += block_piece) {
            const auto n
                = static_cast<std::uint16_t>(std::min<std::size_t>(area.size() - offset, block_piece));
            if (!expect(rec_block_start, address, block_piece) || !expect(rec_data, 0, n))
                return false;
            last_data_ = {number_, record_offset_};
            const auto data = record_.data();
            const auto target = area.subspan(offset, n);
            if (half == 0) {
                std::copy(data.begin(), data.end(), target.begin());
            } else {
                const auto differ = std::mismatch(data.begin(), data.end(), target.begin()).first;
                if (differ != data.end())
                    return fail(number_, record_offset_,
                        QStringLiteral("half 1 differs from half 0 in the %1 at byte %2")
                            .arg(name, hex(static_cast<std::uint32_t>(offset + (differ - data.begin())))));
            }
            if (!expect(rec_block_end, address, n))
                return false;
            address += block_piece;
        }
        return true;
    }

    HeaderWords header_words() const
    {
        HeaderWords words;
        for (int k = 0; k < device::header_words; ++k)
            words[k] = static_cast<std::uint16_t>(header_[2 * k] | header_[2 * k + 1] << 8);
        return words;
    }

    // Reported at the header's data record of half 0.
    bool check_header_words()
    {
        const QString wrong = wrong_header_word(header_words());
        return wrong.isEmpty() || fail(last_data_.first, last_data_.second, wrong);
    }

    bool check_tail()
    {
        if (offset_ == file_.size())
            return true;
        return fail(number_ + 1, offset_,
            QStringLiteral("%1 bytes after the end record").arg(file_.size() - offset_));
    }

    bool expect(std::uint8_t type, std::uint32_t address, std::uint16_t length)
    {
        ++number_;
        record_offset_ = offset_;
        if (auto error = read_record(file_, offset_, number_, record_)) {
            result_.error = std::move(error);
            return false;
        }
        offset_ += record_.file_size;
        if (record_.type == type && record_.address == address && record_.length == length)
            return true;
        return fail(number_, record_offset_,
            QStringLiteral("out of order: expected %1 at %2 length %3, found %4 at %5 length %6")
                .arg(type_name(type), hex(address))
                .arg(length)
                .arg(type_name(record_.type), hex(record_.address))
                .arg(record_.length));
    }

    bool fail(int number, std::size_t offset, const QString &what)
    {
        result_.error = DecodeError{number, offset, what};
        return false;
    }

    std::span<const std::uint8_t> file_;
    std::size_t offset_ = 0;
    std::size_t record_offset_ = 0;
    int number_ = 0;
    std::pair<int, std::size_t> last_data_;
    std::array<std::uint8_t, header_bytes> header_{};
    Record record_;
    DecodedImage result_;
};

} // namespace

std::span<const std::uint8_t> Record::data() const
{
    if (type != rec_data || body_size < body_overhead)
        return {};
    return {body.data() + 6, std::min<std::size_t>(length, body_size - body_overhead)};
}

std::optional<std::size_t> rle_unpack(
    std::span<const std::uint8_t> packed, std::span<std::uint8_t> body, std::size_t *fault_at, QString *why)
{
    std::size_t out = 0;
    std::size_t i = 0;
    auto fault = [&](const QString &text) {
        *fault_at = i;
        *why = text;
        return std::nullopt;
    };
    while (i < packed.size()) {
        const std::uint8_t header = packed[i];
        if (header == 0x00 || header == 0x80 || header == 0x81)
            return fault(QStringLiteral("group header %1, which the packer never writes").arg(hex(header)));
        const bool run = header & 0x80;
        const std::size_t count = header & 0x7F;
        const std::size_t takes = run ? 1 : count;
        if (packed.size() - i - 1 < takes)
            return fault(QStringLiteral("%1 group of %2 bytes runs past the end of the packed body")
                             .arg(run ? QStringLiteral("run") : QStringLiteral("literal"))
                             .arg(count));
        if (body.size() - out < count)
            return fault(QStringLiteral("body grows past %1 bytes").arg(body.size()));
        if (run)
            std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(out), count, packed[i + 1]);
        else
            std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(i + 1), count,
                body.begin() + static_cast<std::ptrdiff_t>(out));
        out += count;
        i += 1 + takes;
    }
    return out;
}

std::optional<DecodeError> read_record(
    std::span<const std::uint8_t> file, std::size_t offset, int number, Record &record)
{
    auto fail = [&](std::size_t at, const QString &what) { return DecodeError{number, at, what}; };
    const std::size_t left = file.size() - offset;
    if (left < 2)
        return fail(offset,
            left == 0 ? QStringLiteral("file ends before the record")
                      : QStringLiteral("truncated record: the length field is cut off"));
    const std::uint16_t field = get_be16(file, offset);
    // The shortest packed body is one run group, two bytes; then comes the CRC.
    if (field < 4)
        return fail(offset, QStringLiteral("length field %1 is too small for a body and a CRC").arg(field));
    if (left - 2 < field)
        return fail(offset,
            QStringLiteral("truncated record: the length field says %1 bytes, %2 are left")
                .arg(field)
                .arg(left - 2));

    const auto packed = file.subspan(offset + 2, field - 2u);
    const std::uint16_t stored = get_be16(file, offset + field);
    const std::uint16_t computed = crc16_umts(packed);
    if (stored != computed)
        return fail(
            offset, QStringLiteral("bad CRC: stored %1, computed %2").arg(hex(stored), hex(computed)));

    std::size_t fault_at = 0;
    QString why;
    const auto size = rle_unpack(packed, record.body, &fault_at, &why);
    if (!size)
        return fail(offset + 2 + fault_at, why);
    record.body_size = *size;
    record.file_size = field + 2u;
    if (record.body_size < body_overhead)
        return fail(offset, QStringLiteral("body of %1 bytes is shorter than 7").arg(record.body_size));

    const auto &body = record.body;
    record.type = body[0];
    record.address = static_cast<std::uint32_t>(body[1] << 16 | body[2] << 8 | body[3]);
    record.length = static_cast<std::uint16_t>(body[4] << 8 | body[5]);
    if (!known_type(record.type))
        return fail(offset, QStringLiteral("unknown record type %1").arg(record.type));
    const std::size_t expected = body_overhead + (record.type == rec_data ? record.length : 0);
    if (record.body_size != expected)
        return fail(offset,
            QStringLiteral("body of %1 bytes does not match %2 with length %3")
                .arg(record.body_size)
                .arg(type_name(record.type))
                .arg(record.length));
    if (body[record.body_size - 1] != 0)
        return fail(offset, QStringLiteral("body does not end in 0x00"));
    return std::nullopt;
}

DecodedImage decode_image(std::span<const std::uint8_t> file)
{
    return ImageChecker(file).run();
}

QString describe(const DecodeError &error)
{
    return QStringLiteral("record %1 at offset %2 (%3): %4")
        .arg(error.record)
        .arg(error.offset)
        .arg(hex(static_cast<std::uint32_t>(error.offset)), error.what);
}

} // namespace image
