// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/format/textformat.h"
#include "core/format/csvformat.h"
#include "core/output/deviceexport.h"
#include "core/platform/interfacememory.h"
#include "core/output/outsidetext.h"
#include "core/platform/settingsstore.h"
#include "filedialogs.h"
#include "modalcatcher.h"
#include "platformtext.h"
#include "replyfactory.h"
#include "nonregularfile.h"
#include "widget.h"
#include "tablecells.h"

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace ReplyFactory;

// The window's site survey: comparing with a saved list and finding a
// device, offscreen, with replies handed straight to the intake.
class TestSurveyBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unusedItLooksAsSpecified();
    void comparisonMarksWhatChanged();
    void aLateDeviceIsMissingNoMore();
    void aBadFileChangesNothing_data();
    void aBadFileChangesNothing();
    void errorBoxesShowPlainText_data();
    void errorBoxesShowPlainText();
    void comparisonShowsNamesAsText();
    void noRegularFileIsRefusedAtOnce_data();
    void noRegularFileIsRefusedAtOnce();
    void compareIsOfferedByKeyAndMenu();
    void filterShowsMatchingRows();
    void filterFollowsSortArrivalsAndClear();
    void startsOnTheInterfaceSearchedLast_data();
    void startsOnTheInterfaceSearchedLast();
    // Before the next: a file dialog made earlier in this process would hide
    // what making one writes.
    void aPortableCopysDialogsLeaveNoKeyOfQts_data();
    void aPortableCopysDialogsLeaveNoKeyOfQts();
    void aPortableCopyKeepsItsSettingsBesideIt_data();
    void aPortableCopyKeepsItsSettingsBesideIt();

private:
    QTableView *table() const { return m_widget->findChild<QTableView *>("tableWidget"); }
    QLineEdit *filterEdit() const { return m_widget->findChild<QLineEdit *>("filterEdit"); }
    QString label(const char *name) const
    {
        auto *found = m_widget->findChild<QLabel *>(QLatin1String(name));
        return found && found->isVisibleTo(m_widget.get()) ? found->text() : QString();
    }
    void list(const QJsonObject &device) { m_widget->processReply(datagram(m_host, device)); }
    QStringList shownColumn(int column) const;
    QString tip(int row, int column) const
    {
        return TableCells::data(table(), row, column, Qt::ToolTipRole).toString();
    }
    // The site as saved, then as found again: one device gone, one with new
    // firmware, one added.
    QString saveSite();
    void listChangedSite();

    QString m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<Widget> m_widget;
};

void TestSurveyBar::initTestCase()
{
    setUpApplication();
    m_host = Widget().hostIdentifier();
}

void TestSurveyBar::init()
{
    m_widget.reset(new Widget);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
}

void TestSurveyBar::cleanup() { m_widget.reset(); }

QStringList TestSurveyBar::shownColumn(int column) const
{
    QStringList texts;
    for (int row = 0; row < table()->model()->rowCount(); ++row) {
        if (!table()->isRowHidden(row))
            texts << TableCells::text(table(), row, column);
    }
    return texts;
}

QString TestSurveyBar::saveSite()
{
    list(device(1, "AA:BB:00:00:00:01", "10.0.0.1"));
    list(device(2, "AA:BB:00:00:00:02", "10.0.0.2", "lq7100a_16m", "decoder"));
    list(device(3, "AA:BB:00:00:00:03", "10.0.0.3"));
    const QString path = m_dir.filePath("site-a.txt");
    if (!m_widget->saveDevices(path))
        return QString();
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    return path;
}

void TestSurveyBar::listChangedSite()
{
    list(device(4, "AA:BB:00:00:00:04", "10.0.0.4"));
    list(with(device(2, "aa:bb:00:00:00:02", "10.0.0.2", "lq7100a_16m", "decoder"), "version",
              "V1.0.1"));
    list(device(1, "AA:BB:00:00:00:01", "10.0.0.1"));
}

void TestSurveyBar::unusedItLooksAsSpecified()
{
    auto *bar = m_widget->findChild<QWidget *>("surveyBar");
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());
    // The table reaches down to the layout's bottom margin, as the form has it.
    QCOMPARE(table()->geometry().bottom(), m_widget->height() - 11 - 1);
    list(device(1, "AA:BB:00:00:00:01", "10.0.0.1"));
    QCOMPARE(TableCells::data(table(), 0, 0, Qt::BackgroundRole), QVariant());
    QCOMPARE(tip(0, 7), QString());
}

void TestSurveyBar::comparisonMarksWhatChanged()
{
    const QString path = saveSite();
    QVERIFY(!path.isEmpty());
    listChangedSite();
    const QString counts = m_widget->findChild<QLabel *>("countLabel")->text();
    QVERIFY(m_widget->compareWith(path));

    // The found rows first, in their order, then the missing one, greyed.
    QCOMPARE(shownColumn(0), QStringList({ "4", "2", "1", "3" }));
    QCOMPARE(m_widget->devices().size(), 3);
    QCOMPARE(m_widget->findChild<QLabel *>("countLabel")->text(), counts);
    for (int column = 0; column < 8; ++column) {
        QVERIFY(tip(0, column).startsWith("New"));
        QVERIFY(TableCells::data(table(), 0, column, Qt::BackgroundRole).isValid());
        QVERIFY(tip(3, column).startsWith("Missing"));
        QCOMPARE(TableCells::data(table(), 3, column, Qt::ForegroundRole).value<QColor>(),
                 QColor(0xa8, 0xa8, 0xa8));
        QCOMPARE(tip(2, column), QString());
    }
    // Only the firmware changed; the MAC address is only written otherwise.
    QCOMPARE(tip(1, 3), QString());
    QVERIFY2(tip(1, 7).contains("Was: V1.0.0"), qPrintable(tip(1, 7)));
    QVERIFY(TableCells::data(table(), 1, 7, Qt::BackgroundRole).isValid());
    QCOMPARE(label("comparisonLabel"),
             QStringLiteral("1 new, 1 missing, 1 changed since site-a.txt"));
    QVERIFY(m_widget->findChild<QPushButton *>("stopComparingBtn")->isVisible());

    // The missing device is not saved, and the marks follow their devices in a sort.
    const QString saved = m_dir.filePath("now.txt");
    QVERIFY(m_widget->saveDevices(saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), inTextMode(TextFormat::write(m_widget->devices())));
    table()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(shownColumn(0), QStringList({ "1", "2", "4", "3" }));
    QCOMPARE(tip(0, 7), QString());
    QVERIFY(tip(1, 7).contains("Was: V1.0.0"));
    QVERIFY(tip(2, 0).startsWith("New"));
    QVERIFY(tip(3, 0).startsWith("Missing"));

    // A saved name reaches a tooltip as text, never as markup.
    QFile site(path);
    QVERIFY(site.open(QIODevice::ReadOnly));
    const QByteArray marked = site.readAll().replace("\"dev-1\"", "\"<b>dev-1</b>\"");
    site.close();
    QVERIFY(site.open(QIODevice::WriteOnly));
    site.write(marked);
    site.close();
    QVERIFY(m_widget->compareWith(path));
    QVERIFY2(tip(0, 2).contains("Was: &lt;b&gt;dev-1&lt;/b&gt;"), qPrintable(tip(0, 2)));

    m_widget->stopComparing();
    QCOMPARE(shownColumn(0), QStringList({ "1", "2", "4" }));
    QCOMPARE(table()->model()->rowCount(), m_widget->devices().size());
    for (int row = 0; row < table()->model()->rowCount(); ++row)
        QCOMPARE(tip(row, 7), QString());
    QVERIFY(!m_widget->findChild<QWidget *>("surveyBar")->isVisible());
}

void TestSurveyBar::aLateDeviceIsMissingNoMore()
{
    const QString path = saveSite();
    listChangedSite();
    QVERIFY(m_widget->compareWith(path));
    // Device 3 answers after all, late: its greyed row goes and the summary follows.
    list(device(3, "AA:BB:00:00:00:03", "10.0.0.3"));
    QCOMPARE(shownColumn(0), QStringList({ "4", "2", "1", "3" }));
    QCOMPARE(table()->model()->rowCount(), 4);
    QCOMPARE(tip(3, 0), QString());
    QTRY_COMPARE(label("comparisonLabel"),
                 QStringLiteral("1 new, 0 missing, 1 changed since site-a.txt"));

    // Clear waits for the next search's end before it tells counts again.
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    QCOMPARE(table()->model()->rowCount(), 0);
    QCOMPARE(label("comparisonLabel"), QStringLiteral("Comparing with site-a.txt"));
}

void TestSurveyBar::aBadFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The file to compare with: bytes written here when empty.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("where");
    QTest::newRow("cut short") << QByteArray("{\n    \"devmac\": \"AA\",\n") << ""
                               << ", object 1 (line 1)";
    QTest::newRow("foreign CSV") << QByteArray("a,b\r\n1,2\r\n") << ""
                                 << ", line 1";
    QTest::newRow("a NUL in a field")
        << CsvFormat::text({}) + QByteArray("1,TX,na\0me,b,c,d,e,f\r\n", 23) << ""
        << ", line 2: a control character (byte 0x00)";
#ifndef _WIN32
    // The system's reason, as the command line tells it.
    QTest::newRow("a read that fails") << QByteArray() << "/proc/self/mem"
                                       << ": " + qt_error_string(EIO);
#endif
}

void TestSurveyBar::aBadFileChangesNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QFETCH(QString, where);
    const QString saved = saveSite();
    listChangedSite();
    QVERIFY(m_widget->compareWith(saved));
    const QString summary = label("comparisonLabel");
    QString bad = path;
    if (bad.isEmpty()) {
        bad = m_dir.filePath("bad.txt");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    ModalCatcher boxes;
    QVERIFY(!m_widget->compareWith(bad));
    QCOMPARE(boxes.seen.size(), 1);
    QVERIFY2(boxes.seen.constFirst().startsWith(QStringLiteral("Error: ")),
             qPrintable(boxes.seen.constFirst()));
    QVERIFY2(boxes.seen.constFirst().contains(bad + where), qPrintable(boxes.seen.constFirst()));
    // The list and the comparison running before are as they were.
    QCOMPARE(shownColumn(0), QStringList({ "4", "2", "1", "3" }));
    QCOMPARE(label("comparisonLabel"), summary);
    QVERIFY(tip(1, 7).contains("Was: V1.0.0"));
}

void TestSurveyBar::errorBoxesShowPlainText_data()
{
    // A file in the test's folder compared with (or, with save, a path that
    // Save cannot write), and what the "Error" box then says.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("said");
    const QByteArray header = "ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware\r\n";
    const QByteArray rest =
        ",TVX100T(TX),Hall,AA:BB:00:00:00:01,10.0.0.1,255.255.255.0,10.0.0.254,V1.0.0\r\n";
    const QByteArray cutShort = "{\n    \"devmac\": \"AA\",\n";
    QTest::newRow("markup in a saved list's field")
        << "big.csv" << header + "<b>BIG</b>" + rest << false
        << "big.csv, line 2: the ID \"<b>BIG</b>\" is no whole number";
    // Control bytes are refused before any field is quoted; what is quoted
    // (an override, markup) is shown escaped, never obeyed.
    QTest::newRow("escape sequences in a saved list's field")
        << "title.csv" << header + "\x1b]0;x\x07\x1b[2J" + rest << false
        << "title.csv, line 2: a control character (byte 0x1b)";
    QTest::newRow("an override and markup in a saved list's field")
        << "title.csv" << header + QString(QChar(0x202e)).toUtf8() + "<b>1</b>" + rest << false
        << "title.csv, line 2: the ID \"\\u202e<b>1</b>\" is no whole number";
#ifdef Q_OS_WIN
    // Windows allows no < or > in a file's name; an entity is markup too.
    QTest::newRow("markup in the list's name")
        << "&lt;h1&gt;UPDATE.txt" << cutShort << false << "&lt;h1&gt;UPDATE.txt, object 1 (line 1)";
#else
    QTest::newRow("markup in the list's name")
        << "<h1>UPDATE.txt" << cutShort << false << "<h1>UPDATE.txt, object 1 (line 1)";
#endif
    QTest::newRow("an override in the list's name") << QString(QChar(0x202e))
            + "txt.csv" << cutShort << false << "\\u202etxt.csv, object 1 (line 1)";
    QTest::newRow("markup in the path Save writes to")
        << "<a href=x>FIX IT</a>/list.txt" << QByteArray() << true
        << "<a href=x>FIX IT</a>/list.txt: ";
}

// What the boxes quote from a file or its name is shown as text: no markup
// is drawn, no override turns the message around.
void TestSurveyBar::errorBoxesShowPlainText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, save);
    QFETCH(QString, said);
    const QString path = m_dir.filePath(name);
    ModalCatcher boxes;
    if (save) {
        list(device(1, "AA:BB:00:00:00:01", "10.0.0.1"));
        QVERIFY(!m_widget->saveDevices(path));
    } else {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        file.write(bytes);
        file.close();
        QVERIFY(!m_widget->compareWith(path));
    }
    QCOMPARE(boxes.seen.size(), 1);
    QCOMPARE(boxes.formats.constFirst(), Qt::PlainText);
    const QString text = boxes.seen.constFirst();
    QVERIFY2(text.startsWith("Error: ") && text.contains(said), qPrintable(text));
    for (const QChar c : text)
        QVERIFY2(c == '\n' || !OutsideText::isControl(c), qPrintable(text));
}

// A saved list's name in the survey bar and a saved value in a changed
// cell's tooltip (rich text) are shown as the text they are.
void TestSurveyBar::noRegularFileIsRefusedAtOnce_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("compare with a pipe nobody writes")
        << false << "pipe"
        << "Cannot compare with this file: %1: it is not a regular file";
    QTest::newRow("compare with a folder") << false << "folder"
                                           << "Cannot compare with this file: %1: it is a folder";
    QTest::newRow("save into a pipe")
        << true << "pipe"
        << "Could not save the device list to %1: it is a pipe, not a regular file";
    QTest::newRow("save onto a folder") << true << "folder"
                                        << "Could not save the device list to %1: it is a folder";
}

// The window neither waits on a pipe nor writes into one: one box says why,
// at once, and a name with a line break in it stays one line there.
void TestSurveyBar::noRegularFileIsRefusedAtOnce()
{
#ifdef Q_OS_WIN
    QSKIP("pipes in the file system are POSIX");
#else
    QFETCH(bool, save);
    QFETCH(QString, kind);
    QFETCH(QString, said);
    NonRegularFile special("site\nlist.txt");
    QVERIFY(special.isValid());
    const QString path = special.path();
    // A Save finds a reader, a compare a writer at last: neither is held.
    QVERIFY(special.make(kind, save ? NonRegularFile::Reader : NonRegularFile::LateWriter));
    list(device(1, "AA:BB:00:00:00:01", "10.0.0.1"));
    ModalCatcher boxes;
    const bool done = save ? m_widget->saveDevices(path) : m_widget->compareWith(path);
    QVERIFY2(special.returnedFirst(), "the compare waited for a writer");
    QVERIFY(!done);
    QCOMPARE(boxes.seen, QStringList { "Error: " + said.arg(OutsideText::path(path)) });
    QVERIFY(special.nothingWritten());
    QFileInfo after(path);
    QCOMPARE(after.isDir(), kind == "folder");
    QVERIFY(!after.isFile());
#endif
}

void TestSurveyBar::comparisonShowsNamesAsText()
{
    const QString override(QChar(0x202e));
#ifdef Q_OS_WIN
    // Windows allows no < or > in a file's name: the override stands alone.
    const QString site = "site";
#else
    const QString site = "<b>site";
#endif
    list(with(device(1, "AA:BB:00:00:00:01", "10.0.0.1"), "alias", "<b>Hall</b>" + override));
    const QString path = m_dir.filePath(site + override + ".txt");
    QVERIFY(m_widget->saveDevices(path));
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    list(with(device(1, "AA:BB:00:00:00:01", "10.0.0.1"), "alias", "Hall"));
    QVERIFY(m_widget->compareWith(path));

    auto *summary = m_widget->findChild<QLabel *>("comparisonLabel");
    QCOMPARE(summary->textFormat(), Qt::PlainText);
    QCOMPARE(summary->text(),
             QStringLiteral("0 new, 0 missing, 1 changed since %1\\u202e.txt").arg(site));
    const QString was = tip(0, 2);
    QVERIFY2(was.contains("Was: &lt;b&gt;Hall&lt;/b&gt;\\u202e"), qPrintable(was));
    QVERIFY2(!was.contains("<b>") && !was.contains(override), qPrintable(was));
}

void TestSurveyBar::compareIsOfferedByKeyAndMenu()
{
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    QString caption;
    QStringList menuTexts;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            caption = dialog->windowTitle();
            dialog->reject();
        }
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions())
                menuTexts << action->text();
            menu->close();
        }
    });
    watch.start(20);
    QTest::keyClick(m_widget.get(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(caption, QStringLiteral("Compare with saved list"));

    list(device(1, "AA:BB:00:00:00:01", "10.0.0.1"));
    emit table()->customContextMenuRequested(
        table()->visualRect(table()->model()->index(0, 0)).center());
    QTRY_VERIFY(!menuTexts.isEmpty());
    QVERIFY(menuTexts.contains("Compare with saved list..."));
    // Offered only while a comparison runs.
    QVERIFY(!menuTexts.contains("Stop comparing"));
    const QString path = m_dir.filePath("one.txt");
    QVERIFY(m_widget->saveDevices(path));
    QVERIFY(m_widget->compareWith(path));
    menuTexts.clear();
    emit table()->customContextMenuRequested(
        table()->visualRect(table()->model()->index(0, 0)).center());
    QTRY_VERIFY(!menuTexts.isEmpty());
    QVERIFY(menuTexts.contains("Stop comparing"));
}

void TestSurveyBar::filterShowsMatchingRows()
{
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    list(device(11, "AA:BB:00:00:00:01", "10.0.0.1"));
    list(with(device(12, "AA:BB:00:00:00:02", "10.0.0.2", "lq7100a_16m", "decoder"), "alias",
              "Lobby Screen"));
    list(with(device(13, "AA:BB:00:00:00:03", "10.0.1.3"), "version", "V2.4.14"));

    QVERIFY(!filterEdit()->isVisible());
    QTest::keyClick(m_widget.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(filterEdit()->isVisible());
    QVERIFY(filterEdit()->hasFocus());
    // Any column, any case; each keystroke narrows or widens.
    QTest::keyClicks(filterEdit(), "lobby");
    QCOMPARE(shownColumn(0), QStringList({ "12" }));
    QCOMPARE(label("filterCountLabel"), QStringLiteral("1 of 3 shown"));
    filterEdit()->setText("tvx100t");
    QCOMPARE(shownColumn(0), QStringList({ "11", "13" }));
    filterEdit()->setText("10.0.1");
    QCOMPARE(shownColumn(0), QStringList({ "13" }));
    QTest::keyClick(filterEdit(), Qt::Key_Backspace);
    QCOMPARE(shownColumn(0), QStringList({ "11", "12", "13" }));
    filterEdit()->setText("2.4.1");
    QCOMPARE(shownColumn(0), QStringList({ "13" }));

    // Save writes every device, not only the shown ones.
    const QString path = m_dir.filePath("filtered.txt");
    QVERIFY(m_widget->saveDevices(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), inTextMode(TextFormat::write(m_widget->devices())));

    QTest::keyClick(filterEdit(), Qt::Key_Escape);
    QVERIFY(!filterEdit()->isVisible());
    QCOMPARE(filterEdit()->text(), QString());
    QCOMPARE(shownColumn(0), QStringList({ "11", "12", "13" }));
    QVERIFY(!m_widget->findChild<QWidget *>("surveyBar")->isVisible());
}

void TestSurveyBar::filterFollowsSortArrivalsAndClear()
{
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    list(with(device(30, "AA:BB:00:00:00:30", "10.0.0.30"), "alias", "hall"));
    list(with(device(10, "AA:BB:00:00:00:10", "10.0.0.10"), "alias", "stage"));
    list(with(device(20, "AA:BB:00:00:00:20", "10.0.0.20"), "alias", "Hall B"));
    QTest::keyClick(m_widget.get(), Qt::Key_F, Qt::ControlModifier);
    filterEdit()->setText("HALL");
    QCOMPARE(shownColumn(0), QStringList({ "30", "20" }));

    table()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(shownColumn(0), QStringList({ "20", "30" }));
    QCOMPARE(shownColumn(2), QStringList({ "Hall B", "hall" }));

    list(with(device(40, "AA:BB:00:00:00:40", "10.0.0.40"), "alias", "foyer"));
    list(with(device(5, "AA:BB:00:00:00:05", "10.0.0.5"), "alias", "hallway"));
    QCOMPARE(shownColumn(0), QStringList({ "20", "30", "5" }));
    QCOMPARE(label("filterCountLabel"), QStringLiteral("3 of 5 shown"));

    // Clear empties the list; the filter stays for the next search.
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    QCOMPARE(label("filterCountLabel"), QStringLiteral("0 of 0 shown"));
    list(with(device(6, "AA:BB:00:00:00:06", "10.0.0.6"), "alias", "office"));
    list(with(device(7, "AA:BB:00:00:00:07", "10.0.0.7"), "alias", "hall C"));
    QCOMPARE(shownColumn(0), QStringList({ "7" }));
    QCOMPARE(label("filterCountLabel"), QStringLiteral("1 of 2 shown"));
}

void TestSurveyBar::startsOnTheInterfaceSearchedLast_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("still there") << "10.0.1.5"
                                 << "eth1" << 2;
    QTest::newRow("its address changed") << "10.0.1.9"
                                         << "eth1" << 1;
    QTest::newRow("interface gone") << "10.0.2.5"
                                    << "eth2" << 0;
    QTest::newRow("nothing remembered") << ""
                                        << "" << 0;
    QTest::newRow("an address moved elsewhere") << "10.0.0.5"
                                                << "wlan0" << 0;
}

void TestSurveyBar::startsOnTheInterfaceSearchedLast()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(int, index);
    const QList<InterfaceSelection::Entry> entries {
        { "10.0.0.5", "eth0", "0A0000000001", {} },
        { "10.0.1.4", "eth1", "0A0000000002", {} },
        { "10.0.1.5", "eth1", "0A0000000002", {} },
    };
    QCOMPARE(InterfaceMemory::startIndex(entries, { address, name }), index);
    QCOMPARE(InterfaceMemory::startIndex({}, { address, name }), -1);
}

#ifdef Q_OS_WIN
// Presses button (IDOK, IDCANCEL) on the system's file dialog titled
// caption, where one shows: the portable copy shows it with no QFileDialog.
bool pressOnSystemDialog(const QString &caption, int button)
{
    HWND dialog = FindWindowW(L"#32770", reinterpret_cast<const wchar_t *>(caption.utf16()));
    return dialog && PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

// Read-only: opening a key through QSettings would make it.
bool registryHasKey(const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The key of Qt's own settings that Qt's file dialogs use, and, once it is
// gone, QtProject if nothing else is in it.
const wchar_t *const qtsDefaults = L"Software\\QtProject\\OrganizationDefaults";
void clearQtsDefaults()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, qtsDefaults);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QtProject");
}
#endif

void TestSurveyBar::aPortableCopyKeepsItsSettingsBesideIt_data()
{
    QTest::addColumn<bool>("portable");
    QTest::newRow("unpacked from the zip") << true;
    QTest::newRow("installed") << false;
}

// The zip's copy carries the settings file beside the program: what it
// remembers goes there and nowhere else, Qt's file dialogs' history too; an
// installed copy uses the system's place (the registry; here the XDG
// configuration folder).
void TestSurveyBar::aPortableCopyKeepsItsSettingsBesideIt()
{
    QFETCH(bool, portable);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString beside = QDir(program.path()).filePath(SettingsStore::portableFileName());
    if (portable) {
        QFile marker(beside);
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    const QString key = QStringLiteral("probe/portable");
    QSettings system(QStringLiteral("TALVORN"), QStringLiteral("talvorn-discovery"));
    system.remove(key);
    system.sync();

    SettingsStore::open(program.path())->setValue(key, QStringLiteral("10.77.0.1"));
    const auto reopened = SettingsStore::open(program.path());
    const QString recalled = reopened->value(key).toString();
    system.sync();
    const bool inTheSystemsPlace = system.contains(key);
    system.remove(key);

    QCOMPARE(recalled, QStringLiteral("10.77.0.1"));
    QCOMPARE(reopened->fileName() == beside, portable);
    QCOMPARE(inTheSystemsPlace, !portable);
    QCOMPARE(QFileInfo(beside).size() > 0, portable);

    // Qt's own: a file dialog writes its folder and history as it closes,
    // to the system's place whatever the default format.
    QSettings systemQt(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("QtProject"));
    systemQt.remove(QStringLiteral("FileDialog"));
    systemQt.sync();
    // Accepts the name the dialog offers.
    const QString target = QDir(program.path()).filePath(QStringLiteral("deviceinfo.txt"));
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            QMetaObject::invokeMethod(dialog, "accept");
        }
#ifdef Q_OS_WIN
        else {
            pressOnSystemDialog(QStringLiteral("save"), IDOK);
        }
#endif
    });
    answer.start(20);
    QString chosen;
    const QString path = FileDialogs::saveFileName(
        nullptr, QStringLiteral("save"), target, QStringLiteral("txt File(*.txt);;CSV File(*.csv)"),
        &chosen, program.path());
    answer.stop();
    QCOMPARE(path, target);
    QCOMPARE(chosen, QStringLiteral("txt File(*.txt)"));
    systemQt.sync();
    QCOMPARE(systemQt.contains(QStringLiteral("FileDialog/lastVisited")), !portable);
#ifdef Q_OS_WIN
    // The system's own dialog, whose state is its last folder.
    const QString dialogKey = QStringLiteral("fileDialog/lastFolder");
#else
    const QString dialogKey = QStringLiteral("fileDialog/state");
#endif
    QCOMPARE(SettingsStore::open(program.path())->contains(dialogKey), portable);
    systemQt.remove(QStringLiteral("FileDialog"));
}

void TestSurveyBar::aPortableCopysDialogsLeaveNoKeyOfQts_data()
{
    QTest::addColumn<bool>("portable");
    QTest::newRow("unpacked from the zip") << true;
    QTest::newRow("installed") << false;
}

// Under Windows even an empty key is a trace: making a QFileDialog opens
// Qt's settings to read its history, and that makes
// HKCU\Software\QtProject\OrganizationDefaults. The zip's copy shows the
// system's dialogs without one and keeps their last folder in its ini; an
// installed copy has Qt's dialogs, whose history is that key.
void TestSurveyBar::aPortableCopysDialogsLeaveNoKeyOfQts()
{
#ifndef Q_OS_WIN
    QSKIP("the registry is Windows' alone");
#else
    QFETCH(bool, portable);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    if (portable) {
        QFile marker(QDir(program.path()).filePath(SettingsStore::portableFileName()));
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }
    clearQtsDefaults();
    QVERIFY(!registryHasKey(qtsDefaults));

    QTimer answer;
    int button = IDOK;
    QString caption = QStringLiteral("save");
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            QMetaObject::invokeMethod(dialog, button == IDOK ? "accept" : "reject");
        else
            pressOnSystemDialog(caption, button);
    });
    answer.start(20);
    // Saves the name offered, as "./deviceinfo.txt" is offered in the
    // program's folder; then opens a Compare and leaves it.
    const QString target = QDir(program.path()).filePath(QStringLiteral("deviceinfo.txt"));
    QString chosen;
    const QString path = FileDialogs::saveFileName(
        nullptr, caption, target, QStringLiteral("txt File(*.txt);;CSV File(*.csv)"), &chosen,
        program.path());
    button = IDCANCEL;
    caption = QStringLiteral("Compare with saved list");
    const QString compared = FileDialogs::openFileName(
        nullptr, caption, QStringLiteral("Device lists (*.txt *.csv);;All files (*)"),
        program.path());
    answer.stop();

    const bool keyed = registryHasKey(qtsDefaults);
    clearQtsDefaults();
    QCOMPARE(keyed, !portable);
    QCOMPARE(QFileInfo(path), QFileInfo(target));
    QCOMPARE(chosen, QStringLiteral("txt File(*.txt)"));
    QVERIFY(compared.isEmpty());
    if (portable) {
        const QString folder = SettingsStore::open(program.path())
                                   ->value(QStringLiteral("fileDialog/lastFolder"))
                                   .toString();
        QCOMPARE(QFileInfo(folder), QFileInfo(program.path()));
    }
#endif
}

QTEST_MAIN(TestSurveyBar)
#include "tst_surveybar.moc"
