/*
 * Checks that the Russian texts for Qt's own widgets load and take effect, with the default locale
 * set to American English first. The translator is installed before any widget is built, and the
 * case then reads the standard button texts and the labels of a file dialog.
 */
#include "app/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

class tst_qt_translations : public QObject {
    Q_OBJECT
private slots:
    void qt_speaks_russian_whatever_the_locale();
};

void tst_qt_translations::qt_speaks_russian_whatever_the_locale()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTranslator qt_texts;
    QVERIFY(app::load_qt_translations(qt_texts));
    QVERIFY(QCoreApplication::installTranslator(&qt_texts));

    // Built only now because the buttons take their texts when they are created.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("Сохранить"));

    // The file dialog of the saves, Qt's own widgets rather than the desktop's.
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить как"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    // The ampersand marks the shortcut letter and is part of the label's text. On failure all the
    // labels found are printed.
    QVERIFY2(labels.contains(QStringLiteral("&Имя файла:")), qPrintable(labels.join(u'|')));
    QCoreApplication::removeTranslator(&qt_texts);
}

QTEST_MAIN(tst_qt_translations)
#include "tst_qt_translations.moc"
