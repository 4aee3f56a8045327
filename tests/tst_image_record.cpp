/*
 * Checks the record format of an image from the bottom up: first the run-length packing, then the
 * CRC, then whole records written to a stream and read back. Small helpers move bytes between Qt
 * arrays and the spans of the image code, so that expected results can be given as hex text. The
 * proof comes from fixed rows with known bytes and from seeded random input compared with a
 * second, simpler implementation kept here. A slot ending in _data fills the table that its
 * partner fetches row by row.
 */
#include "image/image_reader.h"
#include "image/image_record.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

QByteArray as_bytes(const image::Bytes &b)
{
    // The cast only changes how the bytes are viewed; the constructor copies them, so the result
    // does not depend on b afterwards.
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

// The span points into the array and owns nothing. A temporary may be passed inside a call, since
// it lives until the full expression ends, but not for a span that is kept.
std::span<const std::uint8_t> span_of(const QByteArray &a)
{
    return {reinterpret_cast<const std::uint8_t *>(a.constData()), static_cast<std::size_t>(a.size())};
}

// Consecutive bytes from the given start, wrapping after 255: counting(3, 254) gives FE FF 00.
// Neighbours always differ, so the packer sees pure literals.
QByteArray counting(int n, int from = 0)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += static_cast<char>(from + i);
    return out;
}

QByteArray pack(const QByteArray &input)
{
    std::vector<std::uint8_t> out(image::max_packed);
    const std::size_t n = image::rle_pack(span_of(input), out);
    return QByteArray(reinterpret_cast<const char *>(out.data()), static_cast<qsizetype>(n));
}

// Feeds the bytes singly through crc16_step, starting at 0. The tests expect it to agree with
// crc16_umts once two zero bytes are appended: "123456789" gives D52E without them and FEE8 with
// them.
std::uint16_t bitwise_crc(const QByteArray &bytes)
{
    std::uint16_t crc = 0;
    for (const char c : bytes)
        crc = image::crc16_step(static_cast<std::uint8_t>(c), crc);
    return crc;
}

// The packing rules word for word: one open group whose header is updated in place as each byte
// joins it. The slow reference that the packer must match byte for byte.
QByteArray reference_pack(const QByteArray &input)
{
    const auto *in = reinterpret_cast<const std::uint8_t *>(input.constData());
    std::vector<std::uint8_t> out;
    // Index of the open group's header. An index survives when push_back moves the buffer; a
    // pointer would not.
    std::size_t header = 0;
    auto open_literal = [&](std::uint8_t b) {
        header = out.size();
        out.push_back(0x01);
        out.push_back(b);
    };
    // Read without a check, so the input must hold at least one byte.
    open_literal(in[0]);
    for (qsizetype i = 1; i < input.size(); ++i) {
        const std::uint8_t b = in[i];
        const std::uint8_t p = in[i - 1];
        const std::uint8_t h = out[header];
        if (h & 0x80) {
            // The low seven bits count the run, so it ends at 127 and the next equal byte opens a
            // literal: 128 bytes of AA become FF AA 01 AA.
            if (b == p && (h & 0x7F) < 127)
                ++out[header];
            else
                open_literal(b);
        } else if (h == 1) {
            // A lone literal that meets its equal becomes a run in place. Giving up its byte, as
            // the branch below does, would leave a literal header of 0.
            if (b == p) {
                out[header] = 0x82;
            } else {
                out.push_back(b);
                out[header] = 2;
            }
        } else if (b == p) {
            // The last literal byte belongs to the new pair, so the literal shrinks by one and
            // that byte's slot becomes the run header. After 01 02, another 02 turns the group 02
            // 01 02 into 01 01 82 02.
            out[header] = static_cast<std::uint8_t>(h - 1);
            header = out.size() - 1;
            out[header] = 0x82;
            out.push_back(p);
        } else if (h < 127) {
            out.push_back(b);
            out[header] = static_cast<std::uint8_t>(h + 1);
        } else {
            open_literal(b);
        }
    }
    return QByteArray(reinterpret_cast<const char *>(out.data()), static_cast<qsizetype>(out.size()));
}

// Inputs that probe every branch of the packer: runs at and around 127, literals at and
// around 127, literals ending in a pair, and plain noise.
QByteArray random_body(QRandomGenerator &rng, int size)
{
    QByteArray out;
    while (out.size() < size) {
        const int len = rng.bounded(1, 300);
        switch (rng.bounded(4)) {
        case 0:
            out += QByteArray(len, static_cast<char>(rng.bounded(256)));
            break;
        case 1:
            out += counting(std::min(len, 256), rng.bounded(256));
            break;
        case 2:
            // With only three values equal neighbours are frequent, so short runs keep
            // interrupting the literals.
            for (int i = 0; i < len; ++i)
                out += static_cast<char>(rng.bounded(3));
            break;
        default:
            for (int i = 0; i < len; ++i)
                out += static_cast<char>(rng.bounded(256));
        }
    }
    return out.left(size);
}

} // namespace

class tst_image_record : public QObject {
    Q_OBJECT
private slots:
    void rle_pack_table_data();
    void rle_pack_table();
    void rle_pack_matches_reference_and_round_trips();
    void crc_check_values();
    void crc_table_matches_bitwise_reference();
    void worked_record();
    void single_records_data();
    void single_records();
};

void tst_image_record::rle_pack_table_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("packed");
    QTest::newRow("run of 2") << QByteArray::fromHex("5555") << QByteArray::fromHex("8255");
    QTest::newRow("6 different") << QByteArray::fromHex("000102030405")
                                 << QByteArray::fromHex("06000102030405");
    QTest::newRow("growing runs") << QByteArray::fromHex("01020203030304")
                                  << QByteArray::fromHex("0101820283030104");
    QTest::newRow("run then literal")
        << QByteArray::fromHex("070707010203") << QByteArray::fromHex("830703010203");
    QTest::newRow("pairs after singles")
        << QByteArray::fromHex("010202010202") << QByteArray::fromHex("0101820201018202");
    QTest::newRow("127 x AA") << QByteArray(127, '\xAA') << QByteArray::fromHex("FFAA");
    QTest::newRow("128 x AA") << QByteArray(128, '\xAA') << QByteArray::fromHex("FFAA01AA");
    QTest::newRow("129 x AA") << QByteArray(129, '\xAA') << QByteArray::fromHex("FFAA82AA");
    QTest::newRow("255 x AA") << QByteArray(255, '\xAA') << QByteArray::fromHex("FFAAFFAA01AA");
    QTest::newRow("127 different") << counting(127) << QByteArray(1, '\x7F') + counting(127);
    QTest::newRow("128 different") << counting(128)
                                   << QByteArray(1, '\x7F') + counting(127) + QByteArray::fromHex("017F");
    // The literal is full at 127 when 7E repeats, so it falls back to 126 and the pair becomes a
    // run. In the next row 7F has already opened a new group, and the full literal stays whole.
    QTest::newRow("128, last two equal")
        << counting(127) + '\x7E' << QByteArray(1, '\x7E') + counting(126) + QByteArray::fromHex("827E");
    QTest::newRow("129, last two equal")
        << counting(128) + '\x7F' << QByteArray(1, '\x7F') + counting(127) + QByteArray::fromHex("827F");
}

void tst_image_record::rle_pack_table()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, packed);
    QCOMPARE(pack(input).toHex(' '), packed.toHex(' '));
    // The same rows check the reference too, so the random test compares against something tested
    // itself.
    QCOMPARE(reference_pack(input).toHex(' '), packed.toHex(' '));
}

void tst_image_record::rle_pack_matches_reference_and_round_trips()
{
    QRandomGenerator rng(1201);
    std::array<std::uint8_t, image::max_body> body;
    for (int round = 0; round < 2000; ++round) {
        // The upper bound is exclusive, hence the + 1: sizes go from 2 to max_body, which is also
        // the room in body.
        const QByteArray input = random_body(rng, rng.bounded(2, int(image::max_body) + 1));
        const QByteArray packed = pack(input);
        QCOMPARE(packed, reference_pack(input));
        // The bound is reached by a single followed by a pair, over and over: 01 02 02 takes four
        // bytes, 01 01 82 02. One more single makes 4 bytes into 6, and (16 + 2) / 3 is 6.
        QVERIFY(packed.size() <= (4 * input.size() + 2) / 3);
        std::size_t fault_at = 0;
        QString why;
        const auto size = image::rle_unpack(span_of(packed), body, &fault_at, &why);
        QVERIFY2(size, qPrintable(why));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(body.data()), qsizetype(*size)), input);
        // Walking the groups: no header the packer must never write.
        for (qsizetype i = 0; i < packed.size();) {
            const auto h = static_cast<std::uint8_t>(packed[i]);
            QVERIFY(h != 0x00 && h != 0x80 && h != 0x81);
            i += 1 + ((h & 0x80) ? 1 : h);
        }
    }
}

void tst_image_record::crc_check_values()
{
    const QByteArray digits("123456789");
    QCOMPARE(image::crc16_umts(span_of(digits)), std::uint16_t{0xFEE8});
    QCOMPARE(bitwise_crc(digits), std::uint16_t{0xD52E});
    QCOMPARE(bitwise_crc(digits + QByteArray(2, '\0')), std::uint16_t{0xFEE8});
}

void tst_image_record::crc_table_matches_bitwise_reference()
{
    QRandomGenerator rng(42);
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes(rng.bounded(0, 700), '\0');
        for (char &c : bytes)
            c = static_cast<char>(rng.bounded(256));
        QCOMPARE(image::crc16_umts(span_of(bytes)), bitwise_crc(bytes + QByteArray(2, '\0')));
    }
}

void tst_image_record::worked_record()
{
    // The body before packing: type 03, three address bytes, the length 00 05, five data bytes and
    // a closing 00.
    QCOMPARE(pack(QByteArray::fromHex("030000000005010203040500")).toHex(' '),
        QByteArray::fromHex("010384000705010203040500").toHex(' '));
    QCOMPARE(
        image::crc16_umts(span_of(QByteArray::fromHex("010384000705010203040500"))), std::uint16_t{0xDAAA});

    image::Bytes stream{0xEE}; // the record is appended after what the stream holds
    const std::uint8_t data[] = {1, 2, 3, 4, 5, 6, 7};
    // Seven bytes are offered with a length of 5, and only the first five may appear. The leading
    // 00 0E is 14: 12 packed bytes and 2 of CRC, without the two length bytes themselves.
    image::write_record(image::rec_data, 0, 5, data, stream);
    QCOMPARE(
        as_bytes(stream).toHex(' '), QByteArray::fromHex("EE000E010384000705010203040500DAAA").toHex(' '));
}

void tst_image_record::single_records_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("rec_end") << 7 << 0u << 0 << QByteArray() << QByteArray::fromHex("0006010786008065");
    QTest::newRow("half 0 start") << 15 << 0x10100u << 0 << QByteArray()
                                  << QByteArray::fromHex("0008010F820184004A8A");
    QTest::newRow("half 1 start") << 15 << 0x10200u << 0 << QByteArray()
                                  << QByteArray::fromHex("0008030F01028400868A");
    // Block records carry a length but no data bytes, so the length cannot be taken from the size
    // of the data.
    QTest::newRow("block start 3F800")
        << 2 << 0x3F800u << 512 << QByteArray() << QByteArray::fromHex("000A050203F8000282007F5F");
    QTest::newRow("block end 3FA00, 32")
        << 4 << 0x3FA00u << 32 << QByteArray() << QByteArray::fromHex("000B030403FA820002200085A5");
    QTest::newRow("block start 40000")
        << 2 << 0x40000u << 512 << QByteArray() << QByteArray::fromHex("000B020204820001028200C026");
    // Type 04 and the first address byte 04 are packed together as 82 04: groups take no notice of
    // field borders.
    QTest::newRow("block end 40000, 512")
        << 4 << 0x40000u << 512 << QByteArray() << QByteArray::fromHex("000A8204820001028200CFD6");
    QTest::newRow("512 x FF") << 3 << 0u << 512 << QByteArray(512, '\xFF')
                              << QByteArray::fromHex("001501038300020200FFFFFFFFFFFFFFFF84FF010058E4");
    // The closing zero joins the data: 32 + 1 is 33, or 0x21, so the run header is A1.
    QTest::newRow("32 x 00") << 3 << 0u << 32 << QByteArray(32, '\0')
                             << QByteArray::fromHex("000A010384000120A1002332");
    // Only the low 24 address bits are written.
    QTest::newRow("address above 24 bits")
        << 15 << 0xAB010100u << 0 << QByteArray() << QByteArray::fromHex("0008010F820184004A8A");
}

void tst_image_record::single_records()
{
    QFETCH(int, type);
    QFETCH(uint, address);
    QFETCH(int, length);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, written);
    image::Bytes stream;
    image::write_record(
        static_cast<std::uint8_t>(type), address, static_cast<std::uint16_t>(length), span_of(data), stream);
    QCOMPARE(as_bytes(stream).toHex(' '), written.toHex(' '));

    // And the reader gives the fields back.
    image::Record record;
    const auto error = image::read_record(stream, 0, 1, record);
    QVERIFY2(!error, error ? qPrintable(image::describe(*error)) : "");
    QCOMPARE(int(record.type), type);
    // Only 24 bits are stored, so AB010100 comes back as 010100.
    QCOMPARE(record.address, address & 0xFFFFFF);
    QCOMPARE(int(record.length), length);
    QCOMPARE(record.file_size, stream.size());
    const auto back = record.data();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(back.data()), qsizetype(back.size())), data);
}

QTEST_GUILESS_MAIN(tst_image_record)
#include "tst_image_record.moc"
