// SPDX-License-Identifier: MIT
#include "application.h"
#include "iplinkdelegate.h"
#include "platformtext.h"
#include "deviceexport.h"
#include "discoveryversion.h"
#include "replyfactory.h"
#include "resources.h"
#include "widget.h"

#include <QComboBox>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QtTest>

#include <memory>

using namespace ReplyFactory;

// Drives the discovery window with replies, clicks and key presses, and checks its table, sorting,
// style and saved files. Each test function, and each data row, gets a fresh Widget from init(),
// which cleanup() destroys. Tests that need devices call listFleet(), which passes datagrams made
// for m_host to processReply(); header clicks then reorder the records and column() reads the
// order back from the table. Tests of header clicks, focus or pixels show the window and wait for
// it first. Modal dialogs are answered by timers set up before the step that opens them.
class TestWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyWithTheSpecifiedTable();
    void fontAndWindow();
    void everySlotByNameHasItsSignal();
    void styleSheetColours_data();
    void styleSheetColours();
    void headerSectionsAreGrey();
    void missingStyleSheetIsReported();
    void tabVisitsOnlyTheButtons();
    void cellsCannotBeEditedOrSelected();
    void requestSeqRisesAndIsNeverReset();
    void headerClicksSort_data();
    void headerClicksSort();
    void headerClickSequence();
    void clearResetsIndicator();
    void saveWritesTheList();
    void saveFailureIsShown();
    void saveWritesCsv();
    void ctrlSOffersTextThenCsv();

private:
    // Looked up by object name on each call, so it follows m_widget when init() replaces the
    // window. It is null if the form's name changes, and the helpers below use it unchecked.
    QTableWidget *table() const { return m_widget->findChild<QTableWidget *>("tableWidget"); }
    QHeaderView *header() const { return table()->horizontalHeader(); }
    void clickHeader(int section);
    QStringList column(int column) const;
    void listFleet();

    // Taken once from a throwaway Widget, so the fleet is listed only if later windows have the
    // same identifier.
    QString m_host;
    std::unique_ptr<Widget> m_widget;
};

void TestWidget::initTestCase()
{
    setUpApplication();
    // Lets QSignalSpy store the sort order argument of sortIndicatorChanged, which the sort tests
    // read back with value<Qt::SortOrder>().
    qRegisterMetaType<Qt::SortOrder>();
    m_host = Widget().hostIdentifier();
}

void TestWidget::init()
{
    m_widget.reset(new Widget);
}

void TestWidget::cleanup()
{
    m_widget.reset();
}

void TestWidget::clickHeader(int section)
{
    // Aims at the middle of the section, since a press near its edge could start a resize instead
    // of a sort. A section at 100 that is 200 wide is clicked at 200. The viewport gets the click
    // because it is the part of the header that receives mouse events.
    const int x = header()->sectionViewportPosition(section) + header()->sectionSize(section) / 2;
    QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, QPoint(x, header()->height() / 2));
}

QStringList TestWidget::column(int c) const
{
    // Reads the texts from the top row down, so the list shows the current sort order. Every cell
    // in the column must have an item, as item() returns null for an empty one.
    QStringList out;
    for (int row = 0; row < table()->rowCount(); ++row)
        out << table()->item(row, c)->text();
    return out;
}

void TestWidget::listFleet()
{
    // Each device on a port of its own, so a link that stays behind when its
    // row moves shows.
    const auto listed = [this](const QJsonObject &device, int httpPort) {
        m_widget->processReply(datagram(m_host, with(device, "httpport", httpPort)));
    };
    // The arrival order 3, 1, 2, 0 is sorted by no column, so a sort that does nothing shows. The
    // addresses ending in 10 and 9 tell numeric order from text order, and "bogus" stands for an
    // address that cannot be parsed.
    listed(device(3, "cc:03", "10.0.0.10", "lq7100a_16m", "decoder"), 8003);
    listed(device(1, "aa:01", "10.0.0.9", "lq8200awx_32m", "encoder"), 8001);
    listed(device(2, "bb:02", "192.168.0.1", "lq8200a_32m", "encoder"), 8002);
    listed(device(0, "dd:00", "bogus", "other", "encoder"), 8000);
}

// The project's version with the patch number in two digits: "V1.10.04".
static QString expectedTitle()
{
    return QStringLiteral("TALVORN Discovery V%1.%2.%3")
        .arg(DISCOVERY_VERSION_MAJOR)
        .arg(DISCOVERY_VERSION_MINOR)
        .arg(DISCOVERY_VERSION_PATCH, 2, 10, QLatin1Char('0'));
}

void TestWidget::startsEmptyWithTheSpecifiedTable()
{
    QCOMPARE(m_widget->windowTitle(), expectedTitle());
    QCOMPARE(table()->columnCount(), 8);
    QCOMPARE(table()->rowCount(), 0);
    QStringList labels;
    for (int c = 0; c < table()->columnCount(); ++c)
        labels << table()->horizontalHeaderItem(c)->text();
    // The starred headings are the columns that the sort tests expect to reorder the rows; a click
    // on Name or Firmware leaves the order as it was.
    QCOMPARE(labels, QStringList({ "ID *", "Type *", "Name", "MAC Address *", "IP Address *",
                                   "Netmask", "Gateway", "Firmware" }));
    QCOMPARE(table()->columnWidth(3), 200);
    QCOMPARE(table()->columnWidth(4), 160);
    QCOMPARE(table()->columnWidth(5), 160);
    QCOMPARE(table()->columnWidth(6), 160);
    QVERIFY(header()->stretchLastSection());
    QVERIFY(!header()->isSortIndicatorShown());
    // QTableWidget's own sorting would move the items by itself, and row i would no longer match
    // record i in devices().
    QVERIFY(!table()->isSortingEnabled());
    QCOMPARE(header()->sortIndicatorSection(), 0);
    QCOMPARE(header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(table()->gridStyle(), Qt::NoPen);
    QVERIFY(table()->verticalHeader()->isVisible() || !m_widget->isVisible());
    QCOMPARE(m_widget->findChild<QLabel *>("countLabel")->text(),
             QStringLiteral("TVX100T(TX):0       TVX100R(RX):0       TVX100P(WTX):0       "));
    QVERIFY(m_widget->devices().isEmpty());
}

void TestWidget::fontAndWindow()
{
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QCOMPARE(m_widget->size(), QSize(1280, 700));
    // The search takes in nested children too, so the parts inside the table and the combo box
    // must have the same font.
    for (QWidget *w : m_widget->findChildren<QWidget *>()) {
        QCOMPARE(w->font().family(), QStringLiteral("Arial"));
        QCOMPARE(w->font().pointSize(), 9);
    }
    // Extra width goes to the free space and to the last column.
    auto *combo = m_widget->findChild<QComboBox *>("networkInterfaceComboBox");
    auto *label = m_widget->findChild<QLabel *>("countLabel");
    // The positions are noted before the resize, because the checks below compare the grown window
    // with them.
    const int comboRight = combo->geometry().right();
    const int labelLeft = label->geometry().left();
    const int firmwareWidth = header()->sectionSize(7);
    m_widget->resize(1600, 700);
    // Resizing may take effect only after events are handled, so these checks retry instead of
    // looking once. The window gains 320 pixels, which the gap and the last column share.
    QTRY_COMPARE(m_widget->width(), 1600);
    QTRY_VERIFY(label->geometry().left() - combo->geometry().right() > labelLeft - comboRight);
    QTRY_VERIFY(header()->sectionSize(7) > firmwareWidth);
}

namespace {
// A Qt message handler is a plain function and cannot capture anything, so the list to fill and
// the handler to pass on to are kept here.
QStringList *slotWarnings = nullptr;
QtMessageHandler testlibHandler = nullptr;

// Keeps the messages that name connectSlotsByName and forwards the rest, so Qt Test still sees
// every other message while this handler is installed. Both pointers above must be set before a
// message arrives.
void catchSlotWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.contains(QLatin1String("connectSlotsByName")))
        slotWarnings->append(text);
    else
        testlibHandler(type, context, text);
}
} // namespace

// setupUi connects the on_<object>_<signal> slots by name and only warns
// about one whose signal this Qt lacks; such a slot would never run.
void TestWidget::everySlotByNameHasItsSignal()
{
    QStringList warnings;
    // Set before the handler is installed, as the handler uses the pointer unchecked. It points to
    // a local list, so the handler must be gone before this function returns.
    slotWarnings = &warnings;
    testlibHandler = qInstallMessageHandler(catchSlotWarnings);
    { const Widget widget; }
    // Put back before the check, because a failing QVERIFY2 returns at once and would leave the
    // handler writing to a list that no longer exists.
    qInstallMessageHandler(testlibHandler);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestWidget::styleSheetColours_data()
{
    QTest::addColumn<QString>("objectName");
    // Group and role travel as plain ints and are cast back to the palette enums in the test.
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("window text") << "Widget" << int(QPalette::Active) << int(QPalette::WindowText) << QColor("#ededed");
    QTest::newRow("window") << "Widget" << int(QPalette::Active) << int(QPalette::Window) << QColor("#171b22");
    QTest::newRow("button") << "searchBtn" << int(QPalette::Active) << int(QPalette::Button) << QColor("#E1AE00");
    QTest::newRow("button text") << "saveBtn" << int(QPalette::Active) << int(QPalette::ButtonText) << QColor("#161A20");
    // The Disabled group is read straight from the palette, so the button need not be disabled for
    // this row.
    QTest::newRow("disabled button text") << "searchBtn" << int(QPalette::Disabled) << int(QPalette::ButtonText) << QColor("#808080");
    QTest::newRow("combo box") << "networkInterfaceComboBox" << int(QPalette::Active) << int(QPalette::Button) << QColor("#2a2a2a");
    QTest::newRow("combo box text") << "networkInterfaceComboBox" << int(QPalette::Active) << int(QPalette::ButtonText) << QColor("#ededed");
    QTest::newRow("table") << "tableWidget" << int(QPalette::Active) << int(QPalette::Base) << QColor("#2e3238");
}

void TestWidget::styleSheetColours()
{
    QFETCH(QString, objectName);
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // findChild looks only at descendants, so the window itself has to be picked separately.
    QWidget *w = objectName == "Widget" ? m_widget.get() : m_widget->findChild<QWidget *>(objectName);
    QVERIFY(w);
    // The style sheet's colours reach the palette when the widget is polished, so this has to come
    // before the palette is read.
    w->ensurePolished();
    QCOMPARE(w->palette().color(QPalette::ColorGroup(group), QPalette::ColorRole(role)), colour);
}

void TestWidget::headerSectionsAreGrey()
{
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // Sub-control rules do not show in a palette: look at the drawn pixels.
    // The style shades the section around its colour, so take the average.
    const QImage header = this->header()->viewport()->grab().toImage();
    const int left = this->header()->sectionViewportPosition(2);
    qint64 sum[3] = {};
    // Counts the pixels in step with the inner loop and is the divisor for the averages below.
    int all = 0;
    for (int x = left; x < left + this->header()->sectionSize(2); ++x) {
        for (int y = 0; y < header.height(); ++y, ++all) {
            const QColor c = header.pixelColor(x, y);
            sum[0] += c.red();
            sum[1] += c.green();
            sum[2] += c.blue();
        }
    }
    // Each channel's average may differ from 0x66 (102) by up to 0x18 (24), so 78 to 126 passes.
    // An average of 120 is 18 away and passes; 130 is 28 away and fails.
    for (qint64 channel : sum)
        QVERIFY2(qAbs(channel / all - 0x66) <= 0x18, qPrintable(QString::number(channel / all, 16)));
    const QImage table = this->table()->viewport()->grab().toImage();
    // No device is listed, so the middle pixel shows the table's background and not a cell.
    QCOMPARE(table.pixelColor(table.width() / 2, table.height() / 2), QColor("#2e3238"));
}

void TestWidget::missingStyleSheetIsReported()
{
    // Takes the style sheet away for the one window built below; m_widget was built in init() and
    // has already read its own.
    cleanupDiscoveryResources();
    // Must come before the constructor that prints the message. Qt Test also fails the test if the
    // message does not appear.
    QTest::ignoreMessage(QtDebugMsg, "open ui.qss failed");
    Widget plain;
    // Restored before the first check, because a failing check returns early and would leave the
    // later tests without their resources.
    initDiscoveryResources();
    QVERIFY(plain.styleSheet().isEmpty());
    QCOMPARE(plain.windowTitle(), expectedTitle());
    QVERIFY(m_widget->styleSheet().contains("#E1AE00"));
}

void TestWidget::tabVisitsOnlyTheButtons()
{
    m_widget->show();
    // Only an active window has a focus widget, and the lines below use focusWidget() without a
    // null check.
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("clearBtn"));
    // The window itself takes focus too (an invisible stop); no other
    // widget but the three buttons ever does.
    QStringList visited;
    // A round has four stops, the three buttons and the window, so 8 presses make two rounds and
    // record 6 names. Were the window not a stop, there would be 8 names, and the cut to 6 below
    // gives the same list.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() != m_widget.get())
            visited << QApplication::focusWidget()->objectName();
    }
    visited = visited.mid(0, 6);
    QCOMPARE(visited, QStringList({ "searchBtn", "saveBtn", "clearBtn", "searchBtn", "saveBtn",
                                    "clearBtn" }));
}

void TestWidget::cellsCannotBeEditedOrSelected()
{
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // Row 1 holds the second device that arrived, the one with ID 1, because nothing has been
    // sorted yet.
    const QRect cell = table()->visualItemRect(table()->item(1, 2));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClicks(table()->viewport(), "x");
    // An open cell editor would be a line edit inside the viewport, so finding none shows that
    // neither the double click nor the typed key started editing.
    QVERIFY(table()->viewport()->findChildren<QLineEdit *>().isEmpty());
    QVERIFY(table()->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(table()->item(1, 2)->text(), QStringLiteral("dev-1"));
}

void TestWidget::requestSeqRisesAndIsNeverReset()
{
    // Each buildRequest() call uses up one number. Three calls give 1, 2 and 3, and the call after
    // Clear must give 4, not 1.
    for (int seq = 1; seq <= 3; ++seq)
        QCOMPARE(QJsonDocument::fromJson(m_widget->buildRequest())["request"]["seq"].toInt(), seq);
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    const QJsonObject request = QJsonDocument::fromJson(m_widget->buildRequest())["request"].toObject();
    QCOMPARE(request["seq"].toInt(), 4);
    QCOMPARE(request["hostid"].toString(), m_widget->hostIdentifier());
}

void TestWidget::headerClicksSort_data()
{
    QTest::addColumn<int>("section");
    // The column to read back, which is not the clicked one when the clicked column does not sort.
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("firstClick");
    QTest::addColumn<QStringList>("secondClick");

    QTest::newRow("ID") << 0 << 0 << QStringList { "0", "1", "2", "3" } << QStringList { "3", "2", "1", "0" };
    // Types follow an order of their own, TX, RX, WTX and then unknown; sorting by text would put
    // the empty name first and P before R.
    QTest::newRow("Type") << 1 << 1
                          << QStringList { "TVX100T(TX)", "TVX100R(RX)", "TVX100P(WTX)", "" }
                          << QStringList { "", "TVX100P(WTX)", "TVX100R(RX)", "TVX100T(TX)" };
    QTest::newRow("MAC") << 3 << 3 << QStringList { "AA:01", "BB:02", "CC:03", "DD:00" }
                         << QStringList { "DD:00", "CC:03", "BB:02", "AA:01" };
    // Addresses compare as numbers, so 9 comes before 10 in the last part, and one that cannot be
    // parsed comes before them all.
    QTest::newRow("IP") << 4 << 4 << QStringList { "bogus", "10.0.0.9", "10.0.0.10", "192.168.0.1" }
                        << QStringList { "192.168.0.1", "10.0.0.10", "10.0.0.9", "bogus" };
    // Clicks Name but reads the ID column: both clicks leave the arrival order 3, 1, 2, 0.
    QTest::newRow("Name only rebuilds") << 2 << 0 << QStringList { "3", "1", "2", "0" }
                                        << QStringList { "3", "1", "2", "0" };
}

void TestWidget::headerClicksSort()
{
    QFETCH(int, section);
    QFETCH(int, shown);
    QFETCH(QStringList, firstClick);
    QFETCH(QStringList, secondClick);

    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // The spies start after the fleet is listed, so they record only what the clicks cause.
    QSignalSpy spy(header(), &QHeaderView::sortIndicatorChanged);
    QSignalSpy changed(table()->model(), &QAbstractItemModel::dataChanged);

    clickHeader(section);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toInt(), section);
    QCOMPARE(spy.last().at(1).value<Qt::SortOrder>(), Qt::AscendingOrder);
    QCOMPARE(column(shown), firstClick);

    clickHeader(section);
    QCOMPARE(spy.last().at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    QCOMPARE(column(shown), secondClick);

    // Row i always shows record i, every cell of it.
    for (int row = 0; row < table()->rowCount(); ++row) {
        const DEVICEINFO &d = m_widget->devices().at(row);
        const QStringList cells { QString::number(d.id), d.typeName, d.alias, d.devmac, d.devaddr,
                                  d.devnetmask, d.devgateway, d.version };
        for (int c = 0; c < cells.size(); ++c)
            QCOMPARE(table()->item(row, c)->text(), cells.at(c));
        // The link has to move with its record: the device with ID 1 keeps port 8001 in whichever
        // row it lands.
        const QUrl link = table()->item(row, 4)->data(IpLinkDelegate::LinkRole).toUrl();
        if (QHostAddress(d.devaddr).isNull())
            QVERIFY(link.isEmpty());
        else
            QCOMPARE(link, QUrl(QStringLiteral("http://%1:%2").arg(d.devaddr).arg(d.httpport)));
    }

    // The view is told that every cell may show something else now; a
    // column that does not sort (the row that watches another column)
    // changes nothing.
    if (section != shown) {
        QVERIFY(changed.isEmpty());
    } else {
        QVERIFY(!changed.isEmpty());
        const QModelIndex first = changed.last().at(0).toModelIndex();
        const QModelIndex last = changed.last().at(1).toModelIndex();
        // Indexes are compared as (column, row) points. With 8 columns and 4 rows the last signal
        // must reach from (0, 0) to (7, 3), the whole table.
        QCOMPARE(QPoint(first.column(), first.row()), QPoint(0, 0));
        QCOMPARE(QPoint(last.column(), last.row()),
                 QPoint(table()->columnCount() - 1, table()->rowCount() - 1));
    }
}

void TestWidget::headerClickSequence()
{
    listFleet();
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    // The indicator starts on ID descending, so the first ID click is ascending.
    clickHeader(0);
    QCOMPARE(column(0), QStringList({ "0", "1", "2", "3" }));
    // Firmware takes the indicator but leaves the rows in ID order. The next ID click therefore
    // counts as a first click and sorts ascending again; without this step it would have turned
    // the order to descending.
    clickHeader(7);
    QCOMPARE(header()->sortIndicatorSection(), 7);
    QCOMPARE(column(0), QStringList({ "0", "1", "2", "3" }));
    clickHeader(0);
    QCOMPARE(column(0), QStringList({ "0", "1", "2", "3" }));
    clickHeader(0);
    QCOMPARE(column(0), QStringList({ "3", "2", "1", "0" }));
}

void TestWidget::clearResetsIndicator()
{
    listFleet();
    m_widget->hearSortChange(4, Qt::AscendingOrder);
    // Moves the indicator away from its reset state before the spy exists, so the single signal
    // counted below comes from Clear.
    header()->setSortIndicator(4, Qt::DescendingOrder);
    QSignalSpy spy(header(), &QHeaderView::sortIndicatorChanged);
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    // Section -1 means that no column carries the indicator.
    QCOMPARE(spy.first().at(0).toInt(), -1);
    QCOMPARE(header()->sortIndicatorSection(), -1);
    QCOMPARE(header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(table()->rowCount(), 0);
    QVERIFY(m_widget->devices().isEmpty());
    QCOMPARE(m_widget->transmitterCount() + m_widget->receiverCount() + m_widget->wallPlateCount(), 0);

    // Already reset: nothing is emitted.
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestWidget::saveWritesTheList()
{
    listFleet();
    // Sorts by address first, so the file can be checked for the list's current order: "bogus"
    // must come before the address ending in 9.
    m_widget->hearSortChange(4, Qt::AscendingOrder);
    QTemporaryDir dir;
    const QString path = dir.filePath("deviceinfo.txt");
    QVERIFY(m_widget->saveDevices(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    // The file is expected to hold each device's own JSON, indented and joined in list order. The
    // type names shown in the table are not part of that JSON, hence the last check.
    for (const DEVICEINFO &d : m_widget->devices())
        expected += QJsonDocument::fromJson(d.deviceJson).toJson(QJsonDocument::Indented);
    const QByteArray written = file.readAll();
    QCOMPARE(written, inTextMode(expected));
    QVERIFY(written.indexOf("\"bogus\"") < written.indexOf("\"10.0.0.9\""));
    QVERIFY(!written.contains("TVX100"));
}

void TestWidget::saveFailureIsShown()
{
    QTemporaryDir dir;
    // The parent folders do not exist, so the file cannot be created.
    const QString path = dir.filePath("missing/dir/deviceinfo.txt");
    QString title;
    QString text;
    // The error box blocks inside saveDevices() until it is closed, so the timer has to be set
    // first and fires in the box's own event loop. If no box is open by then, title and text stay
    // empty and the comparisons fail.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    QVERIFY(!m_widget->saveDevices(path));
    QCOMPARE(title, QStringLiteral("Error"));
    // The path and the system's reason.
    QCOMPARE(text, QStringLiteral("Could not save the device list to %1: %2")
                       .arg(path, missingFolderReason()));
}

void TestWidget::saveWritesCsv()
{
    listFleet();
    QTemporaryDir dir;
    const QString path = dir.filePath("devices.csv");
    QVERIFY(m_widget->saveDevices(path, Widget::Csv));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Compared without inTextMode(), unlike the text export: the CSV bytes must reach the file
    // unchanged on every platform.
    QCOMPARE(written, DeviceExport::csvText(m_widget->devices()));
    // One line end for each device and one for the header, so 5 for the fleet of 4.
    QCOMPARE(written.count("\r\n"), m_widget->devices().size() + 1);
}

void TestWidget::ctrlSOffersTextThenCsv()
{
    m_widget->show();
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    QStringList filters;
    QString selected;
    // Declared after the strings its handler fills, so it is destroyed before them.
    QTimer watch;
    // Polls until the file dialog is up, as the first ticks may come too early. The filters are
    // read before reject(), which closes the dialog without saving.
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        selected = dialog->selectedNameFilter();
        dialog->reject();
    });
    // Started before the key press, which may not return while the dialog is open.
    watch.start(20);
    QTest::keyClick(m_widget.get(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!filters.isEmpty());
    QCOMPARE(filters, QStringList({ "txt File(*.txt)", "CSV File(*.csv)" }));
    QCOMPARE(selected, QStringLiteral("txt File(*.txt)"));
}

// Creates the QApplication that widgets need before the test object is built.
QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
