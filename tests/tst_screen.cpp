/*
 * Tests the terminal screen: how received bytes become characters, when lines scroll, what the
 * history keeps, and how the selection and the moved view behave. Bytes enter through
 * put_to_screen and land on the bottom line, 15; a line feed or a full line pushes the lines up,
 * and what leaves the top goes to the history. The text, positions and selection refer to the 16
 * lines in view, while all_text covers the history as well. Most cases use numbered lines, so an
 * expected line follows from simple counting.
 */
#include "terminal/charset.h"
#include "terminal/screen.h"

#include <QTest>

#include <vector>

using terminal::Screen;

namespace {

void put(Screen &screen, const QByteArray &bytes)
{
    // The size is passed along, so zero bytes are fed like the rest and do not end the text.
    screen.put_to_screen(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<int>(bytes.size()));
}

// Lines "0\n" to "<count - 1>\n", one after the other.
void put_numbered_lines(Screen &screen, int count)
{
    for (int i = 0; i < count; ++i)
        put(screen, QByteArray::number(i) + "\n");
}

// The 16 lines bottom up, for comparing the lines a case touches.
QStringList bottom(const Screen &screen, int count)
{
    QStringList lines;
    for (int i = terminal::screen_lines - count; i < terminal::screen_lines; ++i)
        lines << screen.line(i);
    return lines;
}

} // namespace

class tst_screen : public QObject {
    Q_OBJECT
private slots:
    void charset_data();
    void charset();
    void scrolling_data();
    void scrolling();
    void every_byte_is_shown();
    void old_top_line_is_lost();
    void empty_chunk_changes_nothing();
    void selection_keeps_positions();
    void selection_is_clamped_after_a_shrinking_scroll();
    void clear();
    void history_keeps_what_scrolls_off_data();
    void history_keeps_what_scrolls_off();
    void history_stops_at_its_size();
    void a_view_moved_back_stays_on_its_lines();
    void moving_the_view_drops_the_selection();
    void all_text_runs_from_the_oldest_line();
};

void tst_screen::charset_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("shown");
    QTest::newRow("A") << 0x41 << "A";
    // Bit 7 does not change the character: 0xC1 without it is 0x41.
    QTest::newRow("A with bit 7") << 0xC1 << "A";
    // The codes from 0x60 up hold capital Cyrillic letters in place of the small Latin ones.
    QTest::newRow("Cyrillic A") << 0x61 << "А";
    QTest::newRow("Cyrillic A with bit 7") << 0xE1 << "А";
    QTest::newRow("Yu") << 0x60 << "Ю";
    QTest::newRow("Che") << 0x7E << "Ч";
    QTest::newRow("Ya") << 0x71 << "Я";
    QTest::newRow("0x03 upper case") << 0x03 << "O";
    QTest::newRow("0x1E upper case") << 0x1E << "O";
    QTest::newRow("NUL") << 0x00 << "?";
    QTest::newRow("0x1F") << 0x1F << "?";
    QTest::newRow("grave") << 0x17 << "`";
    QTest::newRow("less") << 0x1B << "<";
    QTest::newRow("greater") << 0x1C << ">";
    QTest::newRow("quote") << 0x22 << "~";
    QTest::newRow("currency") << 0x24 << "\u00A4";
    QTest::newRow("apostrophe") << 0x27 << "~";
    QTest::newRow("at") << 0x40 << "*";
    QTest::newRow("backslash") << 0x5C << "|";
    QTest::newRow("DEL") << 0x7F << "|";
    QTest::newRow("DEL with bit 7") << 0xFF << "|";
    QTest::newRow("CR stays in the line") << 0x0D << "\r";
    QTest::newRow("CR with bit 7") << 0x8D << "\r";
    // Only the whole byte 0x0A is a line feed. 0x8A, the same code with bit 7 set, is put into the
    // line as a character.
    QTest::newRow("0x8A stays in the line") << 0x8A << "\n";
    QTest::newRow("space") << 0x20 << " ";
    QTest::newRow("underscore") << 0x5F << "_";
}

void tst_screen::charset()
{
    QFETCH(int, byte);
    QFETCH(QString, shown);
    Screen screen;
    put(screen, QByteArray(1, static_cast<char>(byte)));
    QCOMPARE(screen.line(15), shown);
    // The one character must not have scrolled anything, so the 15 lines above stay empty.
    for (int i = 0; i < 15; ++i)
        QCOMPARE(screen.line(i), QString());
}

void tst_screen::scrolling_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("last_three");
    const QByteArray a31(31, 'A'), a32(32, 'A');
    const QString s31(31, u'A'), s32(32, u'A');
    // A full line does not scroll by itself; the scroll waits for the next character, as the
    // following row shows.
    QTest::newRow("32 fill the line") << a32 << QStringList{"", "", s32};
    QTest::newRow("33rd scrolls") << a32 + "B" << QStringList{"", s32, "B"};
    // CR is a character like others and takes a column. Here it fills the line as the 32nd and LF
    // scrolls once; in the next row it is the 33rd, so it scrolls onto a line of its own and LF
    // scrolls again.
    QTest::newRow("31 + CR LF: CR is the 32nd") << a31 + "\r\n" << QStringList{"", s31 + "\r", ""};
    QTest::newRow("32 + CR LF: CR alone on its line") << a32 + "\r\n" << QStringList{s32, "\r", ""};
    QTest::newRow("LF LF: two scrolls") << QByteArray("X\n\n") << QStringList{"X", "", ""};
    QTest::newRow("0x8A does not scroll") << QByteArray("X\x8AY") << QStringList{"", "", "X\nY"};
    QTest::newRow("0x8A counts toward 32") << a31 + "\x8A" + "Z" << QStringList{"", s31 + "\n", "Z"};
    QTest::newRow("lower case arrives as Cyrillic") << QByteArray("odt") << QStringList{"", "", "ОДТ"};
}

void tst_screen::scrolling()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, last_three);
    Screen screen;
    put(screen, bytes);
    QCOMPARE(bottom(screen, 3), last_three);
}

void tst_screen::every_byte_is_shown()
{
    Screen screen;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Nothing is lost off the top: 10 bytes come before the line feed, and the 245 after it take
    // seven full lines and one of 21, which makes 9 lines of 16.
    put(screen, all);
    int shown = 0;
    for (int i = 0; i < terminal::screen_lines; ++i) {
        QVERIFY(screen.line(i).size() <= terminal::screen_columns);
        shown += static_cast<int>(screen.line(i).size());
    }
    // Only the one whole 0x0A is not a character.
    QCOMPARE(shown, 255);
}

void tst_screen::old_top_line_is_lost()
{
    Screen screen;
    for (int i = 0; i < 17; ++i)
        put(screen, QByteArray(1, static_cast<char>('A' + i)) + "\n");
    // 17 letters and the empty last line make 18 lines. Two are too many, so A and B are gone from
    // the screen and C is on top.
    QCOMPARE(screen.line(0), "C");
    QCOMPARE(screen.line(14), "Q");
    QCOMPARE(screen.line(15), "");
}

void tst_screen::empty_chunk_changes_nothing()
{
    Screen screen;
    put(screen, "AB\nCD");
    screen.set_selection(1, 2);
    const QString before = screen.text();
    // A null pointer is accepted when the length is 0, and neither the text nor the selection
    // moves.
    screen.put_to_screen(nullptr, 0);
    QCOMPARE(screen.text(), before);
    QCOMPARE(screen.selection(), (Screen::Selection{1, 2}));
}

void tst_screen::selection_keeps_positions()
{
    Screen screen;
    put(screen, "HELLO\nWORLD");
    // "WORLD" starts after 14 empty lines, "HELLO" and 15 line breaks.
    const int world = screen.position(15, 0);
    QCOMPARE(world, 14 + 5 + 1);
    screen.set_selection(world, 5);
    QCOMPARE(screen.selected_text(), "WORLD");
    // Text added after the selection shifts nothing in front of it, so the same characters stay
    // selected.
    put(screen, "!");
    QCOMPARE(screen.selection(), (Screen::Selection{world, 5}));
    QCOMPARE(screen.selected_text(), "WORLD");
    put(screen, "\nNEXT");
    // Same positions, other text: one line less empty above now.
    QCOMPARE(screen.selection(), (Screen::Selection{world, 5}));
    // The selection is a pair of numbers and does not follow the text. After the scroll "WORLD!"
    // starts at 19 instead of 20, so five characters from 20 read "ORLD!".
    QCOMPARE(screen.selected_text(), "ORLD!");
}

void tst_screen::selection_is_clamped_after_a_shrinking_scroll()
{
    Screen screen;
    for (int i = 0; i < 16; ++i)
        put(screen, "AAAA\n");
    QCOMPARE(screen.text_length(), 15 * 4 + 15);
    screen.set_selection(screen.position(14, 0), 4);
    put(screen, "\n");
    // The top line's four characters are gone: the text ends at 71.
    QCOMPARE(screen.text_length(), 71);
    // 70 still lies inside the text, but only one character is left from there, so the start is
    // kept and the length cut to 1.
    QCOMPARE(screen.selection(), (Screen::Selection{70, 1}));
}

void tst_screen::clear()
{
    Screen screen;
    put(screen, "ABC\nDEF");
    screen.set_selection(0, 3);
    screen.clear();
    // An empty screen is 16 empty lines joined by 15 breaks.
    QCOMPARE(screen.text(), QString(15, u'\n'));
    QCOMPARE(screen.selection(), Screen::Selection{});

    // A second round with a history and a moved view, since both have to be reset too. 40 lines
    // leave 25 above the screen, enough to go back 5.
    put_numbered_lines(screen, 40);
    screen.scroll_view(5);
    screen.clear();
    QCOMPARE(screen.history_size(), 0);
    QCOMPARE(screen.view_back(), 0);
    QCOMPARE(screen.all_text(), QString(15, u'\n'));
}

void tst_screen::history_keeps_what_scrolls_off_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("back");
    QTest::addColumn<int>("view_back");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    // 20 lines fed: 0-19 written, the empty line after 19 at the bottom, 5 lines above the screen.
    QTest::newRow("at the bottom") << 20 << 0 << 0 << "5"
                                   << "";
    QTest::newRow("one line back") << 20 << 1 << 1 << "4"
                                   << "19";
    QTest::newRow("to the oldest") << 20 << 5 << 5 << "0"
                                   << "15";
    QTest::newRow("past the oldest") << 20 << 500 << 5 << "0"
                                     << "15";
    QTest::newRow("below the bottom") << 20 << -3 << 0 << "5"
                                      << "";
    // Three line feeds push only blank starting lines off the top. These do not enter the history,
    // so the view has nowhere to go.
    QTest::newRow("no history yet") << 3 << 10 << 0 << ""
                                    << "";
}

void tst_screen::history_keeps_what_scrolls_off()
{
    QFETCH(int, lines);
    QFETCH(int, back);
    QFETCH(int, view_back);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    Screen screen;
    put_numbered_lines(screen, lines);
    // The step is relative and is held between 0 and the size of the history: 500 back stops at 5,
    // and -3 from the bottom stays at 0.
    screen.scroll_view(back);
    QCOMPARE(screen.view_back(), view_back);
    QCOMPARE(screen.line(0), top);
    QCOMPARE(screen.line(15), bottom);
    // Positions count within the lines in view, wherever the view stands: the last line starts its
    // own length before the end of the text.
    QCOMPARE(screen.position(15, 0), screen.text_length() - screen.line_length(15));
    screen.scroll_to_bottom();
    QCOMPARE(screen.view_back(), 0);
    QCOMPARE(screen.line(15), QString());
}

void tst_screen::history_stops_at_its_size()
{
    Screen screen;
    // Enough to overflow the history: 10 100 lines and the empty one, of which 10 016 can be kept.
    const int fed = terminal::history_lines + 100;
    put_numbered_lines(screen, fed);
    QCOMPARE(screen.history_size(), terminal::history_lines);
    screen.scroll_view(fed);
    QCOMPARE(screen.view_back(), terminal::history_lines);
    // 10 000 past lines and the 16 of the screen, the last one empty: lines 0-84 went first.
    QCOMPARE(screen.line(0), QStringLiteral("85"));
    QCOMPARE(screen.all_text().section(u'\n', 0, 0), QStringLiteral("85"));
    // One break less than there are lines, as the last line has none after it.
    QCOMPARE(screen.all_text().count(u'\n'), terminal::history_lines + terminal::screen_lines - 1);
}

void tst_screen::a_view_moved_back_stays_on_its_lines()
{
    Screen screen;
    put_numbered_lines(screen, 30);
    screen.scroll_view(10);
    const QString shown = screen.text();
    put(screen, "MORE\nAND MORE\n");
    QCOMPARE(screen.text(), shown);
    // Two more lines scrolled off below, so the distance to the bottom grows from 10 to 12 and the
    // shown text stays put.
    QCOMPARE(screen.view_back(), 12);
    screen.scroll_to_bottom();
    QCOMPARE(bottom(screen, 3), (QStringList{"MORE", "AND MORE", ""}));

    // Once its lines leave the history the view goes with them, as far back as the history reaches.
    Screen full;
    put_numbered_lines(full, terminal::history_lines + terminal::screen_lines);
    full.scroll_view(terminal::history_lines);
    const QString oldest = full.line(0);
    put(full, "\n");
    // The view cannot move further back than the full history, so this time the distance stays and
    // the top line changes from "1" to "2".
    QCOMPARE(full.view_back(), terminal::history_lines);
    QCOMPARE(full.line(0), QString::number(oldest.toInt() + 1));
}

void tst_screen::moving_the_view_drops_the_selection()
{
    Screen screen;
    put_numbered_lines(screen, 30);
    screen.set_selection(3, 4);
    // Already at the bottom, so the view does not move, and the selection survives a call without
    // effect.
    screen.scroll_view(-1);
    QCOMPARE(screen.selection(), (Screen::Selection{3, 4}));
    screen.scroll_view(2);
    // Its positions would mark other text after the move, so the selection is dropped instead of
    // kept.
    QCOMPARE(screen.selection().length, 0);
    screen.set_selection(screen.position(0, 0), 2);
    // 30 lines and the empty one put 15 on top of the screen; two lines back makes it 13.
    QCOMPARE(screen.selected_text(), QStringLiteral("13"));
}

void tst_screen::all_text_runs_from_the_oldest_line()
{
    Screen screen;
    put(screen, "FIRST\r\nSECOND\x8DTAIL");
    // Both forms of CR, 0x0D and 0x8D, come out as a plain CR and do not break the line. The 14
    // blank lines above are still on the screen and so still count.
    QCOMPARE(screen.all_text(), QString(14, u'\n') + QStringLiteral("FIRST\r\nSECOND\rTAIL"));
    put_numbered_lines(screen, 20);
    // The view is moved to show that it has no influence on all_text.
    screen.scroll_view(3);
    const QStringList lines = screen.all_text().split(u'\n');
    // The blank lines of the start scrolled off as nothing.
    QCOMPARE(lines.size(), 22);
    QCOMPARE(lines.mid(0, 3), (QStringList{"FIRST\r", "SECOND\rTAIL0", "1"}));
    QCOMPARE(lines.last(), QString());
}

QTEST_GUILESS_MAIN(tst_screen)
#include "tst_screen.moc"
