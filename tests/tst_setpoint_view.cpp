/*
 * Drives the setpoint page through its widgets, signals and field accessors and compares what it
 * displays with sixteen 16-bit words held in a DeviceStore. Tests put words into the store's byte
 * block; the page picks them up when refresh() runs or when its tab is shown, and prints them in
 * octal. Typing goes the other way: the text is checked as it is entered, and the words are
 * offered for writing while the fields are valid. Words 0-7 form the low half and 8-15 the high
 * half, each with its own read button and check result.
 */
#include "device/device_store.h"
#include "device/setpoint_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace device;

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for its
// namesake, which then runs once per row.
class tst_setpoint_view : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so words and check results set by one case don't
    // leak into the next.
    void init() { store = DeviceStore(); }
    void rows_data();
    void rows();
    void buttons_and_headers();
    void fields_read_0_before_any_read();
    void fields_follow_the_store();
    void showing_the_page_refreshes_it();
    void bad_hand_edits_data();
    void bad_hand_edits();
    void hand_edits_survive_showing_the_page();
    void a_failed_half_marks_its_fields();

private:
    // Stores word k low byte first, as the page expects it. For k = 5 and 0xF600, byte 10 gets
    // 0x00 and byte 11 gets 0xF6. Just the bytes change: a page already built shows the new word
    // after a refresh or when it is shown.
    void set_word(int k, std::uint16_t value)
    {
        store.setpoint_block[2 * k] = static_cast<std::uint8_t>(value & 0xFF);
        store.setpoint_block[2 * k + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    // Pages are built on this one object and read it again later, so a set_word() after
    // construction is visible to them.
    DeviceStore store;
};

void tst_setpoint_view::rows_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    // Octal addresses two bytes apart, hence the step from 173006 to 173010. Index k stands for
    // 0173000 + 2k: k = 5 gives 173012, k = 15 gives 173036.
    const char *addresses[] = {"173000", "173002", "173004", "173006", "173010", "173012", "173014", "173016",
        "173020", "173022", "173024", "173026", "173030", "173032", "173034", "173036"};
    for (int k = 0; k < 16; ++k) {
        const QString address = QString::fromLatin1(addresses[k]);
        QTest::newRow(addresses[k]) << k << address << "setpoint_" + address << "address_" + address;
    }
}

void tst_setpoint_view::rows()
{
    QFETCH(int, k);
    QFETCH(QString, address);
    QFETCH(QString, field);
    QFETCH(QString, label);
    SetpointView view(store);

    QLineEdit *edit = view.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // The lookup by object name and the lookup by index must give the same widget; the tests below
    // use both.
    QCOMPARE(edit, view.field(k));
    QCOMPARE(edit->property("tag").toInt(), k);
    // Rows are 19 pixels high from y = 102, so the last one, k = 15, starts at 387. The caption
    // ends at x = 89, where its field begins.
    QCOMPARE(edit->geometry(), QRect(89, 102 + 19 * k, 79, 19));
    QVERIFY(!edit->isReadOnly());
    // Six characters are enough for 177777, the largest 16-bit word in octal.
    QCOMPARE(edit->maxLength(), 6);
    QVERIFY(!edit->hasFrame());
    QVERIFY(edit->alignment() & Qt::AlignRight);

    QLabel *caption = view.findChild<QLabel *>(label);
    QVERIFY(caption);
    QCOMPARE(caption->text(), address);
    QCOMPARE(caption->geometry(), QRect(29, 102 + 19 * k, 60, 19));
}

void tst_setpoint_view::buttons_and_headers()
{
    SetpointView view(store);
    QCOMPARE(view.read_button(SetpointHalf::low)->text(),
        QStringLiteral("Считать содержимое блока уставок 173000-173016"));
    QCOMPARE(view.read_button(SetpointHalf::low)->geometry(), QRect(29, 7, 308, 26));
    QCOMPARE(view.read_button(SetpointHalf::high)->text(),
        QStringLiteral("Считать содержимое блока уставок 173020-173036"));
    QCOMPARE(view.read_button(SetpointHalf::high)->geometry(), QRect(29, 36, 308, 26));

    QSignalSpy requested(&view, &SetpointView::setpoint_read_requested);
    view.show();
    QTest::mouseClick(view.read_button(SetpointHalf::low), Qt::LeftButton);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<SetpointHalf>(), SetpointHalf::low);
    QTest::mouseClick(view.read_button(SetpointHalf::high), Qt::LeftButton);
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(1).at(0).value<SetpointHalf>(), SetpointHalf::high);

    QStringList headers;
    for (QLabel *label : view.findChildren<QLabel *>()) {
        // Headers are picked out by their top edge at 83; the row captions start at 102 and so
        // stay out of the list.
        if (label->geometry().top() == 83)
            headers << label->text();
    }
    QCOMPARE(headers, (QStringList{QStringLiteral("Адрес"), QStringLiteral("Значение(oct)")}));
}

void tst_setpoint_view::fields_read_0_before_any_read()
{
    SetpointView view(store);
    for (int k = 0; k < 16; ++k)
        QCOMPARE(view.field(k)->text(), QStringLiteral("0"));
    // Refreshing from a store that has had no read must also give zeros.
    view.refresh();
    for (int k = 0; k < 16; ++k)
        QCOMPARE(view.field(k)->text(), QStringLiteral("0"));
}

void tst_setpoint_view::fields_follow_the_store()
{
    SetpointView view(store);
    for (int k = 0; k < 8; ++k)
        set_word(k, static_cast<std::uint16_t>(k + 1));
    // 0xF600 is 173000 in octal, so this word's value looks like an address. It replaces the 6 the
    // loop put there, as 0xFFFF replaces the 8 in word 7.
    set_word(5, 0xF600);
    set_word(7, 0xFFFF);
    view.refresh();
    QCOMPARE(
        view.findChild<QLineEdit *>(QStringLiteral("setpoint_173012"))->text(), QStringLiteral("173000"));
    QCOMPARE(view.findChild<QLineEdit *>(QStringLiteral("setpoint_173010"))->text(), QStringLiteral("5"));
    QCOMPARE(view.field(7)->text(), QStringLiteral("177777"));
    QCOMPARE(view.field(8)->text(), QStringLiteral("0"));

    // A read of the second half: the first half keeps its words, every field is rewritten.
    set_word(8, 0x0008);
    set_word(15, 0x8000);
    // setText() doesn't emit textEdited, so this isn't taken for an operator's edit; it proves
    // that refresh() rewrites a field whose word hasn't changed.
    view.field(0)->setText(QStringLiteral("stale"));
    view.refresh();
    QCOMPARE(view.field(0)->text(), QStringLiteral("1"));
    QCOMPARE(view.field(5)->text(), QStringLiteral("173000"));
    QCOMPARE(view.findChild<QLineEdit *>(QStringLiteral("setpoint_173020"))->text(), QStringLiteral("10"));
    QCOMPARE(
        view.findChild<QLineEdit *>(QStringLiteral("setpoint_173036"))->text(), QStringLiteral("100000"));
}

void tst_setpoint_view::showing_the_page_refreshes_it()
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Математическое обеспечение"));
    // The tab widget takes ownership of the page and deletes it with itself.
    auto *view = new SetpointView(store);
    tabs.addTab(view, QStringLiteral("Блок уставок"));
    tabs.show();
    set_word(5, 0173012);
    // The page is still behind the first tab, so the changed store hasn't reached its field;
    // switching tabs in the next step brings it in.
    QCOMPARE(view->field(5)->text(), QStringLiteral("0"));
    tabs.setCurrentIndex(1);
    QCOMPARE(view->field(5)->text(), QStringLiteral("173012"));
}

void tst_setpoint_view::bad_hand_edits_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("digit 8") << "1238"
                             << "173012: Только восьмеричные цифры 0-7: \"8\" не подходит.";
    QTest::newRow("letter") << "x"
                            << "173012: Только восьмеричные цифры 0-7: \"x\" не подходит.";
    QTest::newRow("sign") << "-1"
                          << "173012: Только восьмеричные цифры 0-7: \"-\" не подходит.";
    // Six valid octal digits pass the length limit and the digit check, so the range check alone
    // has to refuse this one.
    QTest::newRow("above 177777") << "200000"
                                  << "173012: Больше 177777: слово платы шестнадцатиразрядное.";
    QTest::newRow("empty") << ""
                           << "173012: Пустое поле: нужно восьмеричное число от 0 до 177777.";
}

// Typed as the operator types: the field is marked, the reason shown, the fields
// cannot be written; mended, all is as before.
void tst_setpoint_view::bad_hand_edits()
{
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    SetpointView view(store);
    view.show();
    QSignalSpy write(&view, &SetpointView::write_fields_requested);
    QLineEdit *field = view.field(5);
    field->selectAll();
    // The field starts with "0". Clearing it by key makes the "empty" row a real edit, since
    // keyClicks() then types nothing.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    QCOMPARE(view.field_reason()->text(), reason);
    QVERIFY(!field->toolTip().isEmpty());
    QVERIFY(!view.write_fields_button()->isEnabled());
    // No words are handed out while a field is invalid, even though the other fifteen are good.
    QVERIFY(!view.field_words());
    QTest::mouseClick(view.write_fields_button(), Qt::LeftButton);
    QCOMPARE(write.count(), 0);

    // With the text selected, the first key replaces the bad entry. Each prefix, from "1" to
    // "177777", is itself a valid octal number.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("177777"));
    QCOMPARE(view.field_reason()->text(), QString());
    QVERIFY(view.write_fields_button()->isEnabled());
    QCOMPARE(view.field_words().value()[5], std::uint16_t{0177777});
    QTest::mouseClick(view.write_fields_button(), Qt::LeftButton);
    QCOMPARE(write.count(), 1);
}

void tst_setpoint_view::hand_edits_survive_showing_the_page()
{
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Математическое обеспечение"));
    auto *view = new SetpointView(store);
    tabs.addTab(view, QStringLiteral("Блок уставок"));
    tabs.setCurrentIndex(1);
    tabs.show();
    view->field(3)->selectAll();
    QTest::keyClicks(view->field(3), QStringLiteral("1234"));
    // Leaving and returning shows the page again. Unlike an untouched page, one with typed text
    // must not be reloaded from the store at that point.
    tabs.setCurrentIndex(0);
    tabs.setCurrentIndex(1);
    QCOMPARE(view->field(3)->text(), QStringLiteral("1234"));
    view->refresh(); // a read from the board
    // An explicit refresh does discard the typed 1234, and word 3 of the fresh store is 0.
    QCOMPARE(view->field(3)->text(), QStringLiteral("0"));
}

// The high half's sum never agreed: its eight fields are framed red with the reason; the low
// half's stay as they were, and a word typed wrong in a marked field says what is wrong first.
void tst_setpoint_view::a_failed_half_marks_its_fields()
{
    // Index 1 in the per-half arrays below is the high half, words 8-15. The read is begun and
    // ended before its failed check is recorded.
    store.begin_setpoint_read(SetpointHalf::high, 3);
    store.setpoint_reads[1].end(ReadTime(1));
    store.setpoint_failure[1] = QStringLiteral("контрольная сумма не сошлась");
    store.setpoint_loaded[1] = 1;
    store.setpoint_check[1] = Check::failed;
    SetpointView view(store);
    view.refresh();
    for (int k = 0; k < 16; ++k) {
        const bool marked = k >= 8;
        QCOMPARE(view.field(k)->styleSheet().contains(QStringLiteral("border")), marked);
        QCOMPARE(view.field(k)->toolTip(),
            marked ? QStringLiteral(
                "Блок уставок 173020-173036 не прошёл проверку: контрольная сумма не сошлась")
                   : QString());
    }
    view.field(9)->setText(QStringLiteral("8"));
    // setText() alone emits no textEdited, so the signal is sent by hand to start the check of
    // typed text.
    emit view.field(9)->textEdited(QStringLiteral("8"));
    QVERIFY(view.field(9)->styleSheet().contains(QStringLiteral("background")));
    // Both marks are held together: the background for the bad digit, the border for the failed
    // half. The tooltip has room for one reason, and the typing error takes precedence.
    QVERIFY(view.field(9)->styleSheet().contains(QStringLiteral("border")));
    QVERIFY(view.field(9)->toolTip().contains(QStringLiteral("восьмеричные")));

    // Read again and proven: the marks go.
    store.begin_setpoint_read(SetpointHalf::high, 1);
    store.setpoint_reads[1].end(ReadTime(2));
    store.setpoint_loaded[1] = 1;
    store.setpoint_check[1] = Check::verified;
    view.refresh();
    // Field 9 still held the typed "8" before this refresh. An empty style sheet shows that the
    // mark for bad typing went along with the red frame.
    QCOMPARE(view.field(9)->styleSheet(), QString());
    QCOMPARE(view.field(9)->toolTip(), QString());
}

// Supplies a main() with an application object, which the widgets need.
QTEST_MAIN(tst_setpoint_view)
#include "tst_setpoint_view.moc"
