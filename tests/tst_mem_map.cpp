/*
 * Checks the memory map as plain data: a configuration index and a DeviceStore go into
 * mem_map_looks, and one CellLook per slot comes out with border, text, colour, underline, tag and
 * tooltip. The tests draw either from a fresh store or from one whose read flags, bytes, checksums
 * and findings they set by hand first. They pin down which finding wins when several apply to one
 * chip, and how a tag packs chip, bank and page so that a cell can be found again. Slots run bank
 * by bank, eight to a bank, and configurations are numbered from 0 here while their names start at
 * "1".
 */
#include "device/mem_map.h"

#include <QTest>

#include <memory>

using namespace device;

namespace {

// Gives the tests one short name for drawing, with a store the caller has prepared.
MemMapLooks draw(int index, const DeviceStore &store)
{
    return mem_map_looks(index, store);
}

MemMapLooks draw(int index)
{
    // The temporary store lives until the whole return expression is done, so the reference passed
    // on stays valid while the looks are built. It is made on the heap, which keeps a DeviceStore
    // off the test's stack.
    return draw(index, *std::make_unique<DeviceStore>());
}

// One character per cell, banks separated by spaces: R a RAM cell, . a blank one, a hex digit a ROM chip.
QString sketch(const MemMapLooks &looks)
{
    QString text;
    for (int slot = 0; slot < map_slots; ++slot) {
        // Slots without a cell add no character, which is why bank 0 comes out as a single one and
        // banks 1 and 2 as four each.
        if (!looks[slot].exists)
            continue;
        // The space is written while handling page 0 of a bank, so this relies on page 0 having a
        // cell in each bank. Were it skipped above, two banks would run together.
        if (slot % 8 == 0 && slot > 0)
            text += u' ';
        const CellLook &look = looks[slot];
        // The border is tested first because a blank cell has no text to go by. Bank 0 has an
        // unset border, which does not equal none, so it falls through to the text test and
        // becomes R. What remains is taken for ROM and must carry a tag, since the tag is
        // dereferenced unchecked; chip numbers up to 15 fit the one hex digit.
        if (look.border == CellBorder::none)
            text += u'.';
        else if (look.text == QStringLiteral("ОЗУ"))
            text += u'R';
        else
            text += QString::number(tag_chip(*look.tag), 16).toUpper();
    }
    return text;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own: it fills the rows for the slot of the same name without that ending, which then
// runs once per row.
class tst_mem_map : public QObject {
    Q_OBJECT
private slots:
    void map_of_every_configuration_data();
    void map_of_every_configuration();
    void start_up_map_of_configuration_1();
    void blank_cell_keeps_colour_and_underline();
    void configuration_21_blanks_across_banks();
    void loaded_chip_turns_green_with_its_checksum();
    void doubtful_chips_are_marked();
    void checked_chips_say_what_the_board_summed_data();
    void checked_chips_say_what_the_board_summed();
    void a_check_against_an_image_goes_before_the_read_data();
    void a_check_against_an_image_goes_before_the_read();
    void a_check_keeps_its_colour_on_a_suspect_chip();
    void configuration_17_has_no_tagged_cell();
    void searches_over_tags();
    void tag_fields();
};

void tst_mem_map::map_of_every_configuration_data()
{
    // The row name is the configuration's name and the index is one less. A digit in the sketch is
    // the chip's number in the store, not its position on the map, so numbering need not start at
    // 0: "16" shows chips 1 to 4, and "17" shows none.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("map");
    QTest::newRow("1") << 0 << "R RRRR 0... 1....... 2....... 3....... R45.....";
    QTest::newRow("2") << 1 << "R 0... 1... 2....... 3....... 4....... R.......";
    QTest::newRow("3") << 2 << "R R... 0... 1....... 2....... 3....... R.......";
    QTest::newRow("4") << 3 << "R RR01 2... 3....... 4....... 5....... R678....";
    QTest::newRow("5") << 4 << "R RRRR R... 1....... 2....... 3R45.... 6R78....";
    QTest::newRow("6") << 5 << "R RRRR 0... 1....... 2....... 3....... R45.....";
    QTest::newRow("7") << 6 << "R R... RRRR 0....... 1....... 2....... R345678.";
    QTest::newRow("8") << 7 << "R RRRR 0... 1....... 2....... 345..... R67.....";
    QTest::newRow("9") << 8 << "R RRRR 0... 1....... 2....... 3..4.... R567....";
    QTest::newRow("10") << 9 << "R RRRR 0... 1....... 2....... 3456.... R789....";
    QTest::newRow("11") << 10 << "R RRRR 0... 1....... 2....... 3....... R4567...";
    QTest::newRow("12") << 11 << "R RRR. 0... 1....... 2....... 3..4567. R89ABCD.";
    QTest::newRow("13") << 12 << "R RRR. 0... 1....... 2....... 3456789. RABCDEF.";
    QTest::newRow("14") << 13 << "R RRR. R... 0....... 1....... 2345678. 9ABCDEF.";
    QTest::newRow("15") << 14 << "R RRRR 0... 1....... 2....... 3....... R4567...";
    QTest::newRow("16") << 15 << "R R... R... 1....... 2....... 3....... 4.......";
    QTest::newRow("17") << 16 << "R R... R... R....... R....... R....... R.......";
    QTest::newRow("18") << 17 << "R R... 1... 2....... 3....... 4....... 5.......";
    QTest::newRow("19") << 18 << "R RRRR 1... 2....... 3....... 4....... 56......";
    QTest::newRow("20") << 19 << "R RRRR 1... 2....... 3....... 4....... 5678....";
    QTest::newRow("21") << 20 << "R RRRR R... R....... R....... ...1234. ...5678.";
    QTest::newRow("22") << 21 << "R RRRR 0... 1....... 2....... 34567... R.......";
}

void tst_mem_map::map_of_every_configuration()
{
    QFETCH(int, index);
    QFETCH(QString, map);
    const MemMapLooks looks = draw(index);
    // The sketch reduces a cell to one character, so it catches a wrong layout but not a wrong
    // colour, checksum or tooltip; the tests below compare those.
    QCOMPARE(sketch(looks), map);
    // A second drawing from another fresh store must be equal in all fields, so the result depends
    // on nothing but the index and the store.
    QCOMPARE(looks, draw(index));
}

void tst_mem_map::start_up_map_of_configuration_1()
{
    const MemMapLooks looks = draw(0);

    // Bank 0: only the text is written; its border, colour, underline and tag are never touched.
    QCOMPARE(looks[0],
        (CellLook{
            true, std::nullopt, QStringLiteral("ОЗУ"), std::nullopt, std::nullopt, std::nullopt, QString()}));

    // Unlike bank 0, a RAM cell in the other banks has its colour, underline and tag written. Tag
    // 0 is what marks it as holding no chip.
    const CellLook ram{
        true, CellBorder::tile, QStringLiteral("ОЗУ"), CellColour::window_text, false, 0, QString()};
    for (int page = 0; page < 4; ++page)
        QCOMPARE(looks[slot_of(1, page)], ram);
    QCOMPARE(looks[slot_of(6, 0)], ram);

    // The tags are written out as numbers so that a change of the packing shows up here. 512 is 2
    // * 256 + 0, chip 0 in bank 2 page 0; 67076 is 1 * 65536 + 6 * 256 + 4, chip 4 in bank 6 page
    // 1.
    const struct {
        int bank, page;
        std::int32_t tag;
    } roms[] = {{2, 0, 512}, {3, 0, 769}, {4, 0, 1026}, {5, 0, 1283}, {6, 1, 67076}, {6, 2, 132613}};
    for (const auto &rom : roms) {
        // The checksum of a fresh store is 0xFFFF, shown in octal as 177777. Blue stands for a
        // chip that has not been read.
        const CellLook rom_cell{true, CellBorder::tile, QStringLiteral("ППЗУ\n\r177777"), CellColour::blue,
            true, rom.tag, QString()};
        QCOMPARE(looks[slot_of(rom.bank, rom.page)], rom_cell);
    }

    int cells = 0;
    for (const CellLook &look : looks)
        cells += look.exists;
    // One cell in bank 0, four in each of banks 1 and 2, and eight in each of banks 3 to 6: 1 + 8
    // + 32 = 41.
    QCOMPARE(cells, 41);
    for (int slot = 0; slot < map_slots; ++slot)
        QCOMPARE(looks[slot].exists, slot_has_cell(slot));
}

void tst_mem_map::blank_cell_keeps_colour_and_underline()
{
    // An unset optional means the drawing leaves that property of the cell as it was. For a blank
    // cell the border, text, tag and tooltip are written, while colour and underline stay unset.
    const CellLook blank{true, CellBorder::none, QString(), std::nullopt, std::nullopt, 0, QString()};
    const MemMapLooks looks = draw(0);
    QCOMPARE(looks[slot_of(2, 1)], blank);
    QCOMPARE(looks[slot_of(6, 7)], blank);
}

// A run shows only in its first slot, even where it crosses into the next bank.
void tst_mem_map::configuration_21_blanks_across_banks()
{
    const MemMapLooks looks = draw(20);
    // These slots are the tails of two runs. The RAM cell at bank 4 page 0 is followed by blanks
    // up to bank 5 page 2, and chip 4 at bank 5 page 6 by blanks up to bank 6 page 2. A blank must
    // carry tag 0, or a click on it would act on the chip of the run.
    for (int slot : {slot_of(5, 0), slot_of(5, 1), slot_of(5, 2), slot_of(5, 7), slot_of(6, 0), slot_of(6, 1),
             slot_of(6, 2)}) {
        QCOMPARE(looks[slot].border, CellBorder::none);
        QCOMPARE(looks[slot].tag, 0);
    }
    QCOMPARE(looks[slot_of(4, 0)].text, QStringLiteral("ОЗУ"));
    // The first slot of a run keeps its tag although the run goes on into the next bank; the next
    // chip then starts at bank 6 page 3.
    QCOMPARE(looks[slot_of(5, 6)].tag, cell_tag(4, 5, 6));
    QCOMPARE(looks[slot_of(6, 3)].tag, cell_tag(5, 6, 3));
}

void tst_mem_map::loaded_chip_turns_green_with_its_checksum()
{
    const auto chips = std::make_unique<DeviceStore>();
    // The read flag decides between green and blue, while the text follows rom_checksum whatever
    // the flag says. One byte is written per read chip because a fresh store holds 0xFF
    // throughout, and a read chip left like that would count as erased.
    chips->rom_loaded[0] = 1;
    chips->chip(0)[0] = 0x02;
    chips->rom_checksum[0] = 0x1E02;
    chips->rom_loaded[5] = 1;
    chips->chip(5)[0] = 0x00;
    chips->rom_checksum[5] = 0xFF00;
    chips->rom_checksum[4] = 0x1234; // read started again and given up: old checksum, blue
    const MemMapLooks looks = draw(0, *chips);

    // Checksums appear in octal without leading zeros: 0x1E02 gives 17002, 0xFF00 gives 177400 and
    // 0x1234 gives 11064.
    QCOMPARE(looks[slot_of(2, 0)].text, QStringLiteral("ППЗУ\n\r17002"));
    QCOMPARE(looks[slot_of(2, 0)].colour, CellColour::green);
    QCOMPARE(looks[slot_of(6, 2)].text, QStringLiteral("ППЗУ\n\r177400"));
    QCOMPARE(looks[slot_of(6, 2)].colour, CellColour::green);
    QCOMPARE(looks[slot_of(6, 1)].text, QStringLiteral("ППЗУ\n\r11064"));
    QCOMPARE(looks[slot_of(6, 1)].colour, CellColour::blue);
    // Chip 1 was left alone, so reading its neighbours must not change its colour.
    QCOMPARE(looks[slot_of(3, 0)].colour, CellColour::blue);
    for (const int slot : {slot_of(2, 0), slot_of(6, 2), slot_of(6, 1)})
        QCOMPARE(looks[slot].tooltip, QString()); // read without the board's sum: nothing to say
}

// A read chip that cannot be what was meant is violet, not green, and says why; one the board
// did not prove stays red and says both.
void tst_mem_map::doubtful_chips_are_marked()
{
    const auto chips = std::make_unique<DeviceStore>();
    // Byte 7 is set to the chip's own number, so these four differ from each other until chip 2 is
    // overwritten below. Chip 3 gets no byte at all and stays at 0xFF, octal 377, which makes it
    // the erased one.
    for (const int chip : {0, 1, 2, 5}) {
        chips->rom_loaded[chip] = 1;
        chips->chip(chip)[7] = static_cast<std::uint8_t>(chip);
    }
    chips->chip(2)[7] = 0; // chip 2 (b4p0) the same as chip 0 (b2p0)
    chips->rom_loaded[3] = 1; // b5p0 erased
    chips->rom_check[3] = Check::failed;
    chips->rom_checksum[3] = 0xFFFF;
    chips->rom_failure[3] = QStringLiteral("CRC платы 000000, принятых байтов 177777");
    const MemMapLooks looks = draw(0, *chips);
    // The same explanation closes both kinds of doubt, the copy and the erased chip, so it is kept
    // apart and appended to each.
    const QString cause
        = QStringLiteral(": возможно, выбрана не та конфигурация памяти или плата не переключает страницы");
    const QString copy = QStringLiteral("Микросхема b4p0 совпадает с b2p0 байт в байт") + cause;
    QCOMPARE(looks[slot_of(2, 0)].colour, CellColour::violet);
    // Both cells of a pair carry the identical sentence, which names the later chip first,
    // whichever of the two cells is looked at.
    QCOMPARE(looks[slot_of(2, 0)].tooltip, copy);
    QCOMPARE(looks[slot_of(4, 0)].colour, CellColour::violet);
    QCOMPARE(looks[slot_of(4, 0)].tooltip, copy);
    QCOMPARE(looks[slot_of(3, 0)].colour, CellColour::green);
    QCOMPARE(looks[slot_of(6, 2)].colour, CellColour::green);
    QCOMPARE(looks[slot_of(5, 0)].colour, CellColour::red);
    // The board's verdict comes first and the doubt follows on a line of its own. Red wins over
    // violet, so a failed check is not hidden by the suspicion.
    QCOMPARE(looks[slot_of(5, 0)].tooltip,
        QStringLiteral("Не проверено: CRC платы 000000, принятых байтов 177777; сумма прочитанного 177777\n"
                       "Микросхема b5p0 целиком из байтов 377 (стёрта)")
            + cause);
    // Not read, not looked at.
    QCOMPARE(looks[slot_of(6, 1)].colour, CellColour::blue);
}

void tst_mem_map::checked_chips_say_what_the_board_summed_data()
{
    // The read flag and the check result vary independently. A failed check is red either way, but
    // the flag picks the wording: with whole data the tooltip gives the sum of what was read,
    // without it just the reason.
    QTest::addColumn<int>("loaded");
    QTest::addColumn<Check>("check");
    QTest::addColumn<CellColour>("colour");
    QTest::addColumn<QString>("tooltip");
    // Qt Test turns a string literal streamed into a QString column into a QString, reading it as
    // UTF-8, so the Russian texts need no wrapper.
    QTest::newRow("verified") << 1 << Check::verified << CellColour::green << "Проверено: 17002";
    QTest::newRow("failed") << 1 << Check::failed << CellColour::red
                            << "Не проверено: консоль не ответила на нажатие; сумма прочитанного 17002";
    // Being read again: whatever it was, it is not shown as good.
    QTest::newRow("being read") << 0 << Check::unchecked << CellColour::blue << "";
    // Given up before a read of it came whole: red, with the reason.
    QTest::newRow("failed, never read whole")
        << 0 << Check::failed << CellColour::red << "Не прочитано: консоль не ответила на нажатие";
}

void tst_mem_map::checked_chips_say_what_the_board_summed()
{
    QFETCH(int, loaded);
    QFETCH(Check, check);
    QFETCH(CellColour, colour);
    QFETCH(QString, tooltip);
    const auto chips = std::make_unique<DeviceStore>();
    chips->rom_loaded[0] = static_cast<std::uint8_t>(loaded);
    chips->chip(0)[0] = 0x02;
    chips->rom_checksum[0] = 0x1E02;
    chips->rom_check[0] = check;
    // The reason is set for all rows, also the verified and the unchecked one, so their tooltips
    // prove that it is left out unless the check failed.
    chips->rom_failure[0] = QStringLiteral("консоль не ответила на нажатие");
    // The look is copied out of the temporary map, which is gone at the end of this statement.
    const CellLook look = draw(0, *chips)[slot_of(2, 0)];
    QCOMPARE(look.colour, colour);
    // A failed chip shows the host's checksum, as it is saved.
    QCOMPARE(look.text, QStringLiteral("ППЗУ\n\r17002"));
    QCOMPARE(look.tooltip, tooltip);
    // The tag comes from the configuration alone, so no check result may change it; the menu must
    // still reach a failed chip.
    QCOMPARE(look.tag, cell_tag(0, 2, 0));
}

void tst_mem_map::a_check_against_an_image_goes_before_the_read_data()
{
    // The finding against an image decides colour and tooltip whatever the read left behind. A
    // match is green even for a chip not read, and a difference is orange even after a failed
    // read. A difference with no reason shows the sum of what was read; with a reason, the reason
    // takes its place.
    QTest::addColumn<int>("loaded");
    QTest::addColumn<Check>("check");
    QTest::addColumn<ImageMatch>("match");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<CellColour>("colour");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("matches, proven and not read") << 0 << Check::unchecked << ImageMatch::matches << ""
                                                  << CellColour::green << "Совпадает с образом: 17002";
    QTest::newRow("matches, read before") << 1 << Check::verified << ImageMatch::matches << ""
                                          << CellColour::green << "Совпадает с образом: 17002";
    QTest::newRow("differs, read in full")
        << 1 << Check::verified << ImageMatch::differs << "" << CellColour::orange
        << "Отличается от образа; сумма прочитанного 17002";
    QTest::newRow("differs, its read failed")
        << 0 << Check::failed << ImageMatch::differs
        << "прочитать с проверкой не удалось: данные пришли не все" << CellColour::orange
        << "Отличается от образа; прочитать с проверкой не удалось: данные пришли не все";
    QTest::newRow("could not be checked")
        << 1 << Check::verified << ImageMatch::failed << "плата читала с 000000, а не с 020000"
        << CellColour::red << "Не сверено с образом: плата читала с 000000, а не с 020000";
}

void tst_mem_map::a_check_against_an_image_goes_before_the_read()
{
    QFETCH(int, loaded);
    QFETCH(Check, check);
    QFETCH(ImageMatch, match);
    QFETCH(QString, reason);
    QFETCH(CellColour, colour);
    QFETCH(QString, tooltip);
    const auto chips = std::make_unique<DeviceStore>();
    chips->rom_loaded[0] = static_cast<std::uint8_t>(loaded);
    chips->chip(0)[0] = 0x02; // not all 0x00: no suspect chip
    chips->rom_checksum[0] = 0x1E02;
    chips->rom_check[0] = check;
    chips->rom_failure[0] = QStringLiteral("данные пришли не все");
    // The finding brings its own reason. rom_failure, set above for all rows, must not be added to
    // the tooltip a second time.
    chips->rom_image_check[0] = {match, reason};
    const CellLook look = draw(0, *chips)[slot_of(2, 0)];
    QCOMPARE(look.colour, colour);
    QCOMPARE(look.text, QStringLiteral("ППЗУ\n\r17002"));
    QCOMPARE(look.tooltip, tooltip);
    // A configuration drawn anew from a store that forgot its chips forgets the finding too.
    chips->reset_rom_state();
    QCOMPARE(draw(0, *chips)[slot_of(2, 0)].colour, CellColour::blue);
}

// A chip swapped in from another socket is what a check reads in full, and a copy of the other
// chip: orange, as the check found it, with the copy named; the other one, read and not checked,
// violet. Configuration "1": chip 0 is bank 2 page 0, chip 2 bank 4 page 0.
void tst_mem_map::a_check_keeps_its_colour_on_a_suspect_chip()
{
    const auto chips = std::make_unique<DeviceStore>();
    for (const int chip : {0, 2}) {
        chips->rom_loaded[chip] = 1;
        chips->rom_check[chip] = Check::verified;
        // Both chips get the same single byte, which makes them copies of each other without
        // looking erased.
        chips->chip(chip)[7] = 1;
        chips->rom_checksum[chip] = 1;
    }
    // Only chip 2 has a finding against an image. Chip 0 is merely verified, and that green does
    // give way to violet, while orange does not.
    chips->rom_image_check[2] = {ImageMatch::differs, QString()};
    const MemMapLooks looks = draw(0, *chips);
    const QString copy = QStringLiteral("\nМикросхема b4p0 совпадает с b2p0 байт в байт");
    QCOMPARE(looks[slot_of(4, 0)].colour, CellColour::orange);
    // Only the beginning is compared, since the explanation of the doubt follows the sentence
    // about the copy.
    QVERIFY2(looks[slot_of(4, 0)].tooltip.startsWith(
                 QStringLiteral("Отличается от образа; сумма прочитанного 1") + copy),
        qPrintable(looks[slot_of(4, 0)].tooltip));
    QCOMPARE(looks[slot_of(2, 0)].colour, CellColour::violet);
}

void tst_mem_map::configuration_17_has_no_tagged_cell()
{
    const MemMapTags tags = mem_map_tags(16);
    // With no tagged slot the search answers -1, which callers must test before using it as an
    // index.
    QCOMPARE(first_tagged_slot(tags, 0), -1);
    for (std::int32_t tag : tags)
        QCOMPARE(tag, 0);
}

void tst_mem_map::searches_over_tags()
{
    const MemMapTags tags = mem_map_tags(0);
    QList<int> walk;
    // Each search starts one past the last hit; starting at the hit itself would return it for
    // ever.
    for (int slot = first_tagged_slot(tags, 0); slot >= 0; slot = first_tagged_slot(tags, slot + 1))
        walk.append(slot);
    QCOMPARE(walk,
        (QList<int>{
            slot_of(2, 0), slot_of(3, 0), slot_of(4, 0), slot_of(5, 0), slot_of(6, 1), slot_of(6, 2)}));
    QCOMPARE(first_tagged_slot(tags, slot_of(6, 3)), -1);
    // A start of map_slots is allowed and finds nothing. The walk above needs this: a hit in the
    // last slot would make it ask from exactly there.
    QCOMPARE(first_tagged_slot(tags, map_slots), -1);

    QCOMPARE(slot_with_tag(tags, 67076), slot_of(6, 1));
    QCOMPARE(slot_with_tag(tags, 512), slot_of(2, 0));
    // The whole tag has to match. Bank 3 page 0 is tagged 769 for chip 1, so 768, the same place
    // with chip 0, names no cell.
    QCOMPARE(slot_with_tag(tags, cell_tag(0, 3, 0)), -1);

    // A tag left from another configuration no longer names a cell here.
    QCOMPARE(slot_with_tag(mem_map_tags(20), 512), -1);
}

void tst_mem_map::tag_fields()
{
    // 132613 is 0x020605: the page in the third byte, the bank in the second, the chip in the
    // lowest. Building it and taking it apart are checked against the same number, so the two
    // directions cannot drift apart unnoticed.
    QCOMPARE(cell_tag(5, 6, 2), 132613);
    QCOMPARE(tag_chip(132613), 5);
    QCOMPARE(tag_bank(132613), 6);
    QCOMPARE(tag_page(132613), 2);
    // Chip 15 and page 7 are the largest values used on the map, and they must not spill into the
    // neighbouring fields.
    QCOMPARE(cell_tag(15, 6, 7), 0x07060F);
}

// The guiless main creates a QCoreApplication without any GUI, so the map code under test has to
// work without widgets. The moc file is included below because a class with Q_OBJECT defined in a
// .cpp file needs its generated code there.
QTEST_GUILESS_MAIN(tst_mem_map)
#include "tst_mem_map.moc"
