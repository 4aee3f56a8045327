/*
 * Checks, byte for byte, the texts typed to the board's console against expected bytes written out
 * here. The fixed scripts belong to the OdtScripts class; the register and page commands belong to
 * each OdtScripts object and are edited in place by the odt::set_ functions. Such an object
 * therefore carries state from one call to the next, and several tests prepare it twice to see
 * what a second call changes or leaves. Each comparison first passes the stored char16_t text
 * through wire(), so it judges what would be sent, not how the text is stored.
 */
#include "device/board_facts.h"
#include "odt/odt_scripts.h"

#include <QTest>

#include <cstdint>
#include <cstdlib>

using odt::OdtScripts;

namespace {

// The bytes that go to the board for a script, up to its NUL.
QByteArray wire(const char16_t *script)
{
    QByteArray bytes;
    // Stops at the first NUL, so a NUL written inside a longer array shortens the result; an array
    // without one would be read past its end.
    for (; *script != u'\0'; ++script)
        bytes.append(static_cast<char>(odt::script_byte(*script)));
    return bytes;
}

// The deposit script built from its parts: CR, "000200/", the words each ended
// by LF and the last by CR, "R7/200", CR, "P".
QByteArray deposit_script(const QList<QByteArray> &words)
{
    // Two literals, because a hex escape takes in every hex digit after it: in one literal the
    // zeros and the 2 would become part of \x8D.
    QByteArray bytes = "\x8D"
                       "000200/";
    // The CR before "R7/200" comes from the last word's ending, so the list must not be empty.
    // Words are copied as given, without padding.
    for (int i = 0; i < words.size(); ++i)
        bytes += words[i] + (i + 1 < words.size() ? "\x0A" : "\x8D");
    return bytes
        + "R7/200"
          "\x8D"
          "P";
}

} // namespace

class tst_odt_scripts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a _data slot first, then the slot of the same name once for each row; a slot
    // without one runs once.
    void fixed_scripts_data();
    void fixed_scripts();
    void bank_range_data();
    void bank_range();
    void bank_range_out_of_range_keeps_digits_data();
    void bank_range_out_of_range_keeps_digits();
    void page_select_data();
    void page_select();
    void page_digit_stays_in_the_other_command();
    void setpoint_digits_data();
    void setpoint_digits();
    void first_bytes_of_a_bank_3_read();
    void new_set_before_any_preparation();
};

void tst_odt_scripts::fixed_scripts_data()
{
    // An index into both arrays of fixed_scripts(), which must keep the same order as these rows.
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray dump = deposit_script(
        {"012706", "001000", "012103", "004767", "000016", "072327", "177770", "004767", "000006", "020401",
            "001367", "000000", "105737", "177564", "100375", "110337", "177566", "000207", "000000"});
    QTest::newRow("dump_prog") << 0 << dump;
    // These words have no leading zeros; padding them to six digits would make 58 bytes instead of
    // 45.
    QTest::newRow("sum_prog") << 1 << deposit_script({"5000", "62100", "5500", "20401", "1374", "0"});
    QTest::newRow("restart_cmd") << 2 << QByteArray::fromHex("8D52372F3230308D50");
    QTest::newRow("show_r0_cmd") << 3 << QByteArray::fromHex("8D202052302F8D");
}

void tst_odt_scripts::fixed_scripts()
{
    QFETCH(int, which);
    QFETCH(QByteArray, bytes);
    const char16_t *scripts[]
        = {OdtScripts::dump_prog, OdtScripts::sum_prog, OdtScripts::restart_cmd, OdtScripts::show_r0_cmd};
    // Compared as spaced hex so that a failure shows control and high bytes legibly.
    QCOMPARE(wire(scripts[which]).toHex(' '), bytes.toHex(' '));
    // For dump_prog: 8 bytes up to the slash, 19 words of 6 digits, 19 word endings, then 8 for
    // the restart: 8 + 114 + 19 + 8 = 149.
    const int counts[] = {149, 45, 9, 7};
    QCOMPARE(wire(scripts[which]).size(), counts[which]);
}

void tst_odt_scripts::bank_range_data()
{
    // The addresses are octal: bank n starts at n * 020000 (8192 bytes) and R4 takes the start of
    // the next one. Bank 3 gives 060000 and, with the octal carry, 100000.
    QTest::addColumn<int>("bank");
    QTest::addColumn<QByteArray>("r1");
    QTest::addColumn<QByteArray>("r4");
    QTest::newRow("bank 0") << 0 << QByteArray("000000") << QByteArray("020000");
    QTest::newRow("bank 1") << 1 << QByteArray("020000") << QByteArray("040000");
    QTest::newRow("bank 2") << 2 << QByteArray("040000") << QByteArray("060000");
    QTest::newRow("bank 3") << 3 << QByteArray("060000") << QByteArray("100000");
    QTest::newRow("bank 4") << 4 << QByteArray("100000") << QByteArray("120000");
    QTest::newRow("bank 5") << 5 << QByteArray("120000") << QByteArray("140000");
    QTest::newRow("bank 6") << 6 << QByteArray("140000") << QByteArray("160000");
}

void tst_odt_scripts::bank_range()
{
    QFETCH(int, bank);
    QFETCH(QByteArray, r1);
    QFETCH(QByteArray, r4);
    OdtScripts scripts;
    odt::set_bank_range(scripts, bank);
    // Ten bytes each, ending with the last digit: the closing CR is never sent.
    QCOMPARE(wire(scripts.r1_cmd),
        "\x8D"
        "R1/"
            + r1);
    QCOMPARE(wire(scripts.r4_cmd),
        "\x8D"
        "R4/"
            + r4);
}

void tst_odt_scripts::bank_range_out_of_range_keeps_digits_data()
{
    QTest::addColumn<int>("bank");
    QTest::newRow("7") << 7;
    QTest::newRow("-1") << -1;
    QTest::newRow("255") << 255;
}

void tst_odt_scripts::bank_range_out_of_range_keeps_digits()
{
    QFETCH(int, bank);
    OdtScripts scripts;
    // Bank 5 first, so that kept digits differ both from a new set's zeros and from bank 0's
    // range.
    odt::set_bank_range(scripts, 5);
    odt::set_bank_range(scripts, bank);
    QCOMPARE(wire(scripts.r1_cmd),
        QByteArray("\x8D"
                   "R1/120000"));
    QCOMPARE(wire(scripts.r4_cmd),
        QByteArray("\x8D"
                   "R4/140000"));
}

void tst_odt_scripts::page_select_data()
{
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("bank 0 page 0") << 0 << 0 << QByteArray::fromHex("8D3137373737322F308D");
    QTest::newRow("bank 3 page 0") << 3 << 0 << QByteArray::fromHex("8D3137373737322F308D");
    QTest::newRow("bank 4 page 7") << 4 << 7 << QByteArray::fromHex("8D3137373737322F378D");
    QTest::newRow("bank 5 page 2") << 5 << 2 << QByteArray::fromHex("8D3137373737302F328D");
    QTest::newRow("bank 6 page 5") << 6 << 5 << QByteArray::fromHex("8D3137373737302F358D");
}

void tst_odt_scripts::page_select()
{
    QFETCH(int, bank);
    QFETCH(int, page);
    QFETCH(QByteArray, bytes);
    OdtScripts scripts;
    // Page 0 goes in first, so the second call has to replace a digit already set in the same
    // command.
    odt::set_page_select(scripts, bank, 0);
    const char16_t *page_script = odt::set_page_select(scripts, bank, page);
    // Banks 0 to 4 use the command for 177772, banks 5 and 6 the one for 177770. The result points
    // at the set's own text, so a later call for the same command changes what it reads.
    QCOMPARE(page_script, bank <= 4 ? scripts.page_cmd_lo : scripts.page_cmd_hi);
    QCOMPARE(wire(page_script).toHex(' '), bytes.toHex(' '));
}

void tst_odt_scripts::page_digit_stays_in_the_other_command()
{
    OdtScripts scripts;
    // Bank 5 writes its 2 into page_cmd_hi; bank 2 then writes 3 into page_cmd_lo alone. The old
    // digit remains, so the command to send is the one returned by the latest call.
    odt::set_page_select(scripts, 5, 2);
    const char16_t *page_script = odt::set_page_select(scripts, 2, 3);
    QCOMPARE(page_script, scripts.page_cmd_lo);
    QCOMPARE(wire(scripts.page_cmd_lo),
        QByteArray("\x8D"
                   "177772/3"
                   "\x8D"));
    QCOMPARE(wire(scripts.page_cmd_hi),
        QByteArray("\x8D"
                   "177770/2"
                   "\x8D"));
}

void tst_odt_scripts::setpoint_digits_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArray>("r1");
    QTest::addColumn<QByteArray>("r4");
    // The casts match the int columns, since Qt Test wants a row's values to have exactly the
    // column's type. Each half spans 020 octal, 16 bytes, and the first ends where the second
    // starts.
    QTest::newRow("first half") << int(device::setpoint_base) << int(device::setpoint_middle)
                                << QByteArray("173000") << QByteArray("173020");
    QTest::newRow("second half") << int(device::setpoint_middle) << int(device::setpoint_end)
                                 << QByteArray("173020") << QByteArray("173040");
}

void tst_odt_scripts::setpoint_digits()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QByteArray, r1);
    QFETCH(QByteArray, r4);
    OdtScripts scripts;
    odt::set_address_range(scripts, static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end));
    QCOMPARE(wire(scripts.r1_cmd),
        "\x8D"
        "R1/"
            + r1);
    QCOMPARE(wire(scripts.r4_cmd),
        "\x8D"
        "R4/"
            + r4);
}

void tst_odt_scripts::first_bytes_of_a_bank_3_read()
{
    OdtScripts scripts;
    odt::set_bank_range(scripts, 3);
    const QByteArray typed = wire(scripts.r1_cmd) + wire(scripts.r4_cmd)
        + wire(odt::set_page_select(scripts, 3, 0)) + wire(OdtScripts::dump_prog);
    // 31 bytes are the three prepared commands of 10 bytes each and the CR that opens dump_prog,
    // so two CRs meet where the page command ends.
    QCOMPARE(typed.left(31).toHex(' '),
        QByteArray::fromHex("8D52312F303630303030"
                            "8D52342F313030303030"
                            "8D3137373737322F308D"
                            "8D")
            .toHex(' '));
}

// Before any preparation the stored texts are as the program starts with them.
void tst_odt_scripts::new_set_before_any_preparation()
{
    // Here R1 still has its closing CR, 11 bytes in all; after set_bank_range() or
    // set_address_range() wire() gives 10, ending at the last digit.
    const OdtScripts scripts;
    QCOMPARE(wire(scripts.r1_cmd),
        QByteArray("\x8D"
                   "R1/000000"
                   "\x8D"));
    QCOMPARE(wire(scripts.page_cmd_hi),
        QByteArray("\x8D"
                   "177770/0"
                   "\x8D"));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// after the class because it needs the full definition.
QTEST_GUILESS_MAIN(tst_odt_scripts)
#include "tst_odt_scripts.moc"
