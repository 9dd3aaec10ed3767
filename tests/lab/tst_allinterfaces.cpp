// SPDX-License-Identifier: MIT
// The window's "All interfaces": every address of the lab's tool side
// searched at once, with the simulated fleet behind each card, and rows
// fed by hand that must name the card they answered on.
#include "application.h"
#include "core/format/textformat.h"
#include "core/format/csvformat.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "core/platform/interfacememory.h"
#include "lab/fleetprocess.h"
#include "lab/labtest.h"
#include "modalcatcher.h"
#include "lab/netnslab.h"
#include "replyfactory.h"
#include "tablecells.h"
#include "widget.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace ReplyFactory;

// Drives the real window in a lab whose tool side has two cards, tool0 and tool1, and checks what
// a search over all of them lists, shows, copies, saves and reports. initTestCase() builds the lab
// and moves the main thread into it, so the windows and sockets made later see only the lab's
// addresses. Some tests feed replies in by hand, others search against fleets on the device side
// or against silence. Each test makes its own Widget, but the remembered interface outlives a
// Widget, so the tests choose their interface explicitly.
class TestAllInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boxEndsWithAllInterfaces();
    void allInterfacesIsRemembered();
    void rowsNameTheirCard_data();
    void rowsNameTheirCard();
    void searchListsBothCards();
    void aCardOfManyAddressesListsEachDeviceOnce();
    void oneCardFailingLeavesTheOther_data();
    void oneCardFailingLeavesTheOther();
    void emptySearchIsExplainedForEachCard_data();
    void emptySearchIsExplainedForEachCard();

private:
    static QComboBox *box(Widget &widget)
    {
        return widget.findChild<QComboBox *>(QStringLiteral("networkInterfaceComboBox"));
    }
    static QTableView *table(Widget &widget) { return TableCells::table(&widget); }
    static QPushButton *searchButton(Widget &widget)
    {
        return widget.findChild<QPushButton *>(QStringLiteral("searchBtn"));
    }
    // findText() gives -1 when the entry is missing, which leaves the box without a choice; the
    // text comparison then returns false.
    static bool selectAll(Widget &widget)
    {
        box(widget)->setCurrentIndex(box(widget)->findText(Widget::allInterfacesText()));
        return box(widget)->currentText() == Widget::allInterfacesText();
    }
    static InterfaceSelection::Entry entryOf(const char *address);
    // The menu's action named action (or starting with it) at the cell, triggered;
    // the texts of the menu's actions.
    static QStringList chooseFromMenu(Widget &widget, int row, int column, const QString &action);
    static QString toolTipAt(Widget &widget, int row, int column);
    // Runs one search in the window and waits for its end.
    static bool search(Widget &widget);

    // Made only in initTestCase(), after the check that a lab can be built here at all.
    std::unique_ptr<NetnsLab> m_lab;
    QTemporaryDir m_dir;
};

void TestAllInterfaces::initTestCase()
{
    setUpApplication();
    // A skip or failure in here ends initTestCase(), and QtTest then runs none of the test
    // functions.
    ENTER_LAB(m_lab);
    // The tests below rely on this: one address on each card, with host ids that differ. With
    // equal ids a reply could not be matched to the card that asked.
    QCOMPARE(entryOf(NetnsLab::toolAddress).interfaceName, QStringLiteral("tool0"));
    QCOMPARE(entryOf(NetnsLab::otherToolAddress).interfaceName, QStringLiteral("tool1"));
    QVERIFY(entryOf(NetnsLab::toolAddress).hostId != entryOf(NetnsLab::otherToolAddress).hostId);
}

// The lab's destructor calls down(), which brings the main thread home before the namespaces are
// removed.
void TestAllInterfaces::cleanupTestCase() { m_lab.reset(); }

// An address that is not there gives an empty entry, so a comparison with its name fails instead
// of the test crashing.
InterfaceSelection::Entry TestAllInterfaces::entryOf(const char *address)
{
    for (const InterfaceSelection::Entry &entry : InterfaceSelection::usableEntries()) {
        if (entry.address == QLatin1String(address))
            return entry;
    }
    return InterfaceSelection::Entry();
}

// Relies on the menu running its own event loop inside the emit below. The choice is therefore
// queued first and made from within that loop, while the variables it captures by reference still
// exist. When no menu opens, the list comes back empty.
QStringList TestAllInterfaces::chooseFromMenu(Widget &widget, int row, int column,
                                              const QString &action)
{
    QTableView *view = table(widget);
    const QPoint at = TableCells::rect(view, row, column).center();
    QStringList texts;
    QTimer::singleShot(0, &widget, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *chosen = nullptr;
        for (QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            texts << item->text();
            if (!chosen && item->text().startsWith(action))
                chosen = item;
        }
        // Closed whether or not an action was found; otherwise the emit below would never return.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    emit view->customContextMenuRequested(at);
    return texts;
}

QString TestAllInterfaces::toolTipAt(Widget &widget, int row, int column)
{
    QTableView *view = table(widget);
    // A tooltip fades out: the last one's text must not pass for this one's.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000))
        return QStringLiteral("(the last tooltip stayed)");
    const QPoint at = TableCells::rect(view, row, column).center();
    // The event is sent straight to the viewport, so the test needs no real pointer and no hover
    // delay. The cell's position is in the viewport's coordinates, as the view expects.
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The button is disabled while a search runs. Seeing it disabled right after the click proves that
// one began; without that check, a click that did nothing would pass for a finished search.
bool TestAllInterfaces::search(Widget &widget)
{
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    return !searchButton(widget)->isEnabled()
        && QTest::qWaitFor([&] { return searchButton(widget)->isEnabled(); }, 12000);
}

void TestAllInterfaces::boxEndsWithAllInterfaces()
{
    // Whatever an earlier run left remembered.
    InterfaceMemory::remember(entryOf(NetnsLab::toolAddress));
    Widget widget;
    QComboBox *interfaces = box(widget);
    // One entry for each card's address, and the one for all of them.
    QCOMPARE(interfaces->count(), 3);
    QCOMPARE(interfaces->itemText(2), QStringLiteral("All interfaces"));
    // Only the nine characters of the address are compared, as the entry's text goes on after it.
    QCOMPARE(interfaces->itemText(0).left(9), QStringLiteral("10.77.0.1"));
    QCOMPARE(interfaces->currentIndex(), 0);
    QVERIFY(selectAll(widget));
    // No one address or host id stands for all of them.
    QVERIFY(widget.localAddress().isEmpty());
    QVERIFY(widget.hostIdentifier().isEmpty());
    // Going back to one address must bring back both the address and its host id.
    QVERIFY(selectLabAddress(widget));
    QCOMPARE(widget.hostIdentifier(), entryOf(NetnsLab::toolAddress).hostId);
}

void TestAllInterfaces::allInterfacesIsRemembered()
{
    // The second card, so that a window which merely fell back to the first entry would not pass.
    InterfaceMemory::remember(entryOf(NetnsLab::otherToolAddress));
    {
        // Each window is destroyed at the end of its block, so the next one can know the choice
        // only from what was remembered. The search comes before that end because the choice has
        // to be put to use.
        Widget widget;
        QCOMPARE(widget.localAddress(), QString::fromLatin1(NetnsLab::otherToolAddress));
        QVERIFY(selectAll(widget));
        QVERIFY(search(widget));
    }
    {
        Widget widget;
        QCOMPARE(box(widget)->currentText(), Widget::allInterfacesText());
        // One address chosen again is remembered as before.
        box(widget)->setCurrentIndex(1);
        QVERIFY(search(widget));
    }
    Widget widget;
    QCOMPARE(widget.localAddress(), QString::fromLatin1(NetnsLab::otherToolAddress));
    // Index 1 is tool1's address, again not the entry a window without memory would be expected to
    // show.
    QCOMPARE(box(widget)->currentIndex(), 1);
}

void TestAllInterfaces::rowsNameTheirCard_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("one interface") << false;
    QTest::newRow("all interfaces") << true;
}

// The same steps run with one card and with both, so most expectations are written as a choice on
// the flag, or compare a yes-or-no answer with the flag itself.
void TestAllInterfaces::rowsNameTheirCard()
{
    QFETCH(bool, all);
    Widget widget;
    widget.resize(1280, 500);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QVERIFY(all ? selectAll(widget) : selectLabAddress(widget));
    const InterfaceSelection::Entry first = entryOf(NetnsLab::toolAddress);
    const InterfaceSelection::Entry second = entryOf(NetnsLab::otherToolAddress);

    // Fed as the receivers hand them over: card 1 is the second address.
    widget.processReply(datagram(first.hostId, device(3, "AA:03", "10.77.0.30")), "10.77.0.30", 0);
    // The host id and the index at the end change together: they have to name the same card.
    widget.processReply(datagram(all ? second.hostId : first.hostId,
                                 device(1, "AA:01", "10.77.1.10", "lq7100a_16m", "decoder")),
                        "10.77.1.10", all ? 1 : 0);
    // The same device on both cards is listed once for each; with one card, once.
    widget.processReply(
        datagram(all ? second.hostId : first.hostId, device(3, "AA:03", "10.77.0.30")),
        "10.77.0.30", all ? 1 : 0);
    // With both cards the rows are AA:03 on card 0, AA:01 on card 1 and AA:03 on card 1. With one
    // card the third reply repeats the first, which leaves two.
    QCOMPARE(widget.devices().size(), all ? 3 : 2);
    // AA:03 counts as a transmitter once for each card it is listed on; AA:01, the decoder, is the
    // one receiver.
    QCOMPARE(widget.transmitterCount(), all ? 2 : 1);
    QCOMPARE(widget.receiverCount(), 1);
    QCOMPARE(TableCells::rows(table(widget)), widget.devices().size());
    QStringList cards;
    for (const FoundDevice &found : widget.listedDevices())
        cards << found.interfaceAddress;
    // Nothing is sorted yet, so the rows stand in the order the replies were fed.
    QCOMPARE(cards,
             all ? QStringList({ "10.77.0.1", "10.77.1.1", "10.77.1.1" })
                 : QStringList({ "10.77.0.1", "10.77.0.1" }));

    // An Interface column after the device's own names the card, and only
    // while several are searched.
    QAbstractItemModel *model = table(widget)->model();
    // The device's own columns end at Count - 1, so the added column has the index Count.
    QCOMPARE(model->columnCount(), DeviceColumns::Count + (all ? 1 : 0));
    if (all) {
        QCOMPARE(model->headerData(DeviceColumns::Count, Qt::Horizontal).toString(),
                 QStringLiteral("Interface"));
        for (int r = 0; r < cards.size(); ++r)
            QCOMPARE(TableCells::text(table(widget), r, DeviceColumns::Count), cards.at(r));
        chooseFromMenu(widget, 1, DeviceColumns::Count, "Copy cell");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.77.1.1"));
    }

    // The tooltip names the card; with one card there is none to name.
    QCOMPARE(toolTipAt(widget, 1, 2).contains("Answered on 10.77.1.1 (tool1)"), all);
    QVERIFY(!toolTipAt(widget, 0, 2).contains("10.77.1.1"));

    // Copies carry the card's address last, as the command line's CSV does.
    QApplication::clipboard()->clear();
    const QStringList texts = chooseFromMenu(widget, 1, 0, "Copy row");
    QCOMPARE(texts.contains("Copy interface address (10.77.1.1)"), all);
    const QString row = DeviceExport::tabSeparatedText({ widget.devices().at(1) }, false);
    QCOMPARE(QApplication::clipboard()->text(), all ? row.chopped(1) + "\t10.77.1.1\n" : row);
    if (all) {
        // Asked for from another row and a column in the middle: the entry gives the row's card
        // wherever the menu was opened.
        chooseFromMenu(widget, 2, 3, "Copy interface address");
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("10.77.1.1"));
    }
    chooseFromMenu(widget, 0, 0, "Copy all rows");
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    QCOMPARE(lines.first().endsWith("\tInterface"), all);
    QCOMPARE(lines.at(1).endsWith("\t10.77.0.1"), all);

    // A sort takes each row's card along.
    QHeaderView *header = table(widget)->horizontalHeader();
    // AA:01 moves from row 1 to the top. If only the devices were reordered, it would now show the
    // card of AA:03, 10.77.0.1.
    header->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(widget.devices().first().devmac, QStringLiteral("AA:01"));
    QCOMPARE(widget.listedDevices().first().interfaceAddress,
             all ? QStringLiteral("10.77.1.1") : QStringLiteral("10.77.0.1"));
    QCOMPARE(toolTipAt(widget, 0, 4).contains("Answered on 10.77.1.1"), all);
    if (all)
        QCOMPARE(TableCells::text(table(widget), 0, DeviceColumns::Count),
                 QStringLiteral("10.77.1.1"));

    // Save: the devices' own text as ever; CSV with the card where there are several.
    const QString text = m_dir.filePath(QStringLiteral("all%1.txt").arg(all));
    const QString csv = m_dir.filePath(QStringLiteral("all%1.csv").arg(all));
    QVERIFY(widget.saveDevices(text));
    QVERIFY(widget.saveDevices(csv, Widget::Csv));
    QFile textFile(text);
    QVERIFY(textFile.open(QIODevice::ReadOnly | QIODevice::Text));
    // Written from the devices without their cards, so the text is the same kind in both runs.
    QCOMPARE(textFile.readAll(), TextFormat::write(widget.devices()));
    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QByteArray csvBytes = csvFile.readAll();
    QCOMPARE(csvBytes,
             all ? CsvFormat::write(widget.listedDevices(), true)
                 : CsvFormat::text(widget.devices()));
    // AA:01 and AA:03 as heard on the second card. The comma before and the line end after count
    // only a last field that is exactly this address, not the device address 10.77.1.10.
    QCOMPARE(csvBytes.count(",10.77.1.1\r\n"), all ? 2 : 0);

    // The filter goes by the devices' columns, whichever card.
    QApplication::setActiveWindow(&widget);
    // A shortcut works only in the active window, so Ctrl+F has to wait for that.
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    QTest::keyClick(&widget, Qt::Key_F, Qt::ControlModifier);
    auto *filter = widget.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    QVERIFY(filter && filter->isVisible());
    filter->setText(QStringLiteral("AA:03"));
    int shown = 0;
    // The filter hides rows and leaves them in the model, so the row count would not show its
    // effect.
    for (int r = 0; r < TableCells::rows(table(widget)); ++r)
        shown += table(widget)->isRowHidden(r) ? 0 : 1;
    // AA:03 is listed once for each card it answered on, and both of its rows match.
    QCOMPARE(shown, all ? 2 : 1);
    QTest::keyClick(filter, Qt::Key_Escape);

    // Compared with what was saved: the same devices, none new or missing.
    QVERIFY(widget.compareWith(csv));
    // A missing device would add a row, and a new one would colour its row: an equal count and no
    // background together mean no difference.
    QCOMPARE(TableCells::rows(table(widget)), widget.devices().size());
    for (int r = 0; r < TableCells::rows(table(widget)); ++r)
        QVERIFY(TableCells::data(table(widget), r, 0, Qt::BackgroundRole).isNull());
    widget.stopComparing();

    QTest::mouseClick(widget.findChild<QPushButton *>(QStringLiteral("clearBtn")), Qt::LeftButton);
    QCOMPARE(TableCells::rows(table(widget)), 0);
    QVERIFY(widget.listedDevices().isEmpty());
    // Neither count can be negative, so a sum of 0 means both are 0.
    QCOMPARE(widget.transmitterCount() + widget.receiverCount(), 0);
}

// Two fleets share the device namespace, each on the address that faces one of the cards. Their
// sizes differ, 3 and 4, so that swapped cards would show in the counts.
void TestAllInterfaces::searchListsBothCards()
{
    ModalCatcher catcher;
    FleetProcess first(*m_lab);
    FleetProcess second(*m_lab);
    QString error;
    QVERIFY2(first.start(
                 { "--count", "3", "--seed", "21", "--reply-to", "mixed", "--exit-after", "30000" },
                 &error),
             qPrintable(error));
    QVERIFY2(second.start({ "--address", NetnsLab::otherDeviceAddress, "--count", "4", "--seed",
                            "22", "--reply-to", "mixed", "--exit-after", "30000" },
                          &error),
             qPrintable(error));
    Widget widget;
    widget.show();
    QVERIFY(selectAll(widget));
    // Clicked here instead of through search(), which would return only after the end: this test
    // looks at the window while the search runs.
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    // The box holds its choice while the cards are searched.
    QVERIFY(!box(widget)->isEnabled());
    // Waiting runs the event loop, which brings in the replies and the fleets' output. All 7
    // devices must be there before the search ends or soon after, within a limit of their own.
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), 7, 6000);
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    // stop() also reads what the fleet printed last, so the requests are complete only after it.
    QVERIFY(first.stop());
    QVERIFY(second.stop());

    // Each fleet heard the requests of its own card only, from that card.
    QCOMPARE(first.requests.size(), 4);
    QCOMPARE(second.requests.size(), 4);
    for (const FleetProcess::Request &request : std::as_const(first.requests))
        QCOMPARE(request.from, QStringLiteral("10.77.0.1:8002"));
    for (const FleetProcess::Request &request : std::as_const(second.requests))
        QCOMPARE(request.from, QStringLiteral("10.77.1.1:8002"));
    int onFirst = 0;
    for (const FoundDevice &found : widget.listedDevices()) {
        // The fleets' devices have addresses of their own: the card tells them apart.
        QVERIFY(found.interfaceAddress == QLatin1String(NetnsLab::toolAddress)
                || found.interfaceAddress == QLatin1String(NetnsLab::otherToolAddress));
        // Every row names one of the two cards, so 3 on the first leaves 4 of the 7 on the second.
        onFirst += found.interfaceAddress == QLatin1String(NetnsLab::toolAddress) ? 1 : 0;
    }
    QCOMPARE(onFirst, 3);
    QCOMPARE(TableCells::rows(table(widget)), 7);
    // With devices found on both cards there is nothing to tell, neither in a dialog nor in the
    // notice.
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));
    QVERIFY2(widget.noticeText().isEmpty(), qPrintable(widget.noticeText()));
}

void TestAllInterfaces::aCardOfManyAddressesListsEachDeviceOnce()
{
    ModalCatcher catcher;
    const NetnsLab::ExtraAddresses extra(*m_lab, 10, 36);
    QVERIFY2(extra.error().isEmpty(), qPrintable(extra.error()));
    FleetProcess fleet(*m_lab);
    QString error;
    QVERIFY2(fleet.start({ "--count", "3", "--seed", "23", "--reply-to", "multicast",
                           "--exit-after", "30000" },
                         &error),
             qPrintable(error));
    Widget widget;
    widget.show();
    // The box still lists every address, and All interfaces after them.
    QCOMPARE(box(widget)->count(), 39);
    QVERIFY(selectAll(widget));
    QVERIFY(search(widget));
    QVERIFY(fleet.stop());
    // Every address of the card asked, so a device that answers the asking
    // address directly is heard too; each group reply was heard 37 times.
    QCOMPARE(fleet.requests.size(), 37 * 4);
    // Replies heard on several addresses of one card make one row. Without that, 3 devices heard
    // 37 times would fill 111 rows.
    QCOMPARE(widget.devices().size(), 3);
    QCOMPARE(TableCells::rows(table(widget)), 3);
    // The card goes by its first address, whichever of the 37 heard the reply.
    for (const FoundDevice &found : widget.listedDevices())
        QCOMPARE(found.interfaceAddress, QLatin1String(NetnsLab::toolAddress));
    QVERIFY2(
        toolTipAt(widget, 0, 0).contains("Answered on 10.77.0.1 (tool0, one of its 37 addresses)"),
        qPrintable(toolTipAt(widget, 0, 0)));
    for (const QString &address : extra.added())
        QVERIFY2(!widget.noticeText().contains(address + ':'), qPrintable(widget.noticeText()));
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));
}

void TestAllInterfaces::oneCardFailingLeavesTheOther_data()
{
    QTest::addColumn<QString>("held"); // the address of the port another program holds
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("listed");
    // The last value is what the other card lists: 3 from the first fleet when the second card
    // fails, 4 from the second when the first does.
    QTest::newRow("second card's reply port taken")
        << NetnsLab::otherToolAddress << 8003
        << "Cannot receive replies on 10.77.1.1:8003: Error in binding IP and port" << 3;
    // The text stops where the reason would follow; only the beginning of the notice is compared.
    QTest::newRow("second card's request port taken")
        << NetnsLab::otherToolAddress << 8002
        << "Cannot send the discovery request from 10.77.1.1:8002: " << 3;
    QTest::newRow("first card's reply port taken")
        << NetnsLab::toolAddress << 8003
        << "Cannot receive replies on 10.77.0.1:8003: Error in binding IP and port" << 4;
}

void TestAllInterfaces::oneCardFailingLeavesTheOther()
{
    QFETCH(QString, held);
    QFETCH(int, port);
    QFETCH(QString, notice);
    QFETCH(int, listed);

    // Made on the main thread, so it lies in the tool namespace, where the window opens its own.
    // It does not set SO_REUSEADDR, and the kernel shares a port only when both sockets allow it,
    // so the window's bind to this address and port must fail.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(holder >= 0);
    // Runs on every way out, a failed check included. A socket left open would hold the port
    // against the tests that follow.
    const auto release = qScopeGuard([holder] { ::close(holder); });
    const QByteArray heldAddress = held.toLatin1();
    const sockaddr_in local = NetnsLab::socketAddress(heldAddress.constData(), quint16(port));
    QVERIFY(::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0);

    // Both fleets run in every case, so a card without rows is explained by the held port and not
    // by a lack of devices.
    FleetProcess first(*m_lab);
    FleetProcess second(*m_lab);
    QString error;
    QVERIFY2(first.start({ "--count", "3", "--seed", "31", "--exit-after", "30000" }, &error),
             qPrintable(error));
    QVERIFY2(second.start({ "--address", NetnsLab::otherDeviceAddress, "--count", "4", "--seed",
                            "32", "--exit-after", "30000" },
                          &error),
             qPrintable(error));
    ModalCatcher catcher;
    Widget widget;
    QVERIFY(selectAll(widget));
    QTest::mouseClick(searchButton(widget), Qt::LeftButton);
    // Told at once, in the notice that waits for no one; the other card lists.
    QVERIFY2(widget.noticeText().startsWith(notice), qPrintable(widget.noticeText()));
    auto *noticeBox = widget.findChild<QMessageBox *>(QStringLiteral("noticeBox"));
    QVERIFY(noticeBox && noticeBox->isVisible() && !noticeBox->isModal());
    // The failure of one card must not cut the other's search short: its whole fleet has to be
    // listed.
    QTRY_COMPARE_WITH_TIMEOUT(widget.devices().size(), listed, 6000);
    QTRY_VERIFY_WITH_TIMEOUT(searchButton(widget)->isEnabled(), 10000);
    QVERIFY(first.stop());
    QVERIFY(second.stop());
    QVERIFY2(catcher.seen.isEmpty(), qPrintable(catcher.seen.join('\n')));
    // No row may carry the failed card's address, whichever of its two ports was held.
    for (const FoundDevice &found : widget.listedDevices())
        QVERIFY(found.interfaceAddress != held);
    // Nothing else to say: the card that listed nothing could not listen.
    QVERIFY2(!widget.noticeText().contains("No device was found"), qPrintable(widget.noticeText()));
}

void TestAllInterfaces::emptySearchIsExplainedForEachCard_data()
{
    QTest::addColumn<int>("extraAddresses"); // on tool0
    // Without additions tool0 has just its first address; the 36 of the second case make it 37.
    QTest::newRow("an address each") << 0;
    QTest::newRow("a card of 37 addresses") << 36;
}

void TestAllInterfaces::emptySearchIsExplainedForEachCard()
{
    QFETCH(int, extraAddresses);
    const NetnsLab::ExtraAddresses extra(*m_lab, 10, extraAddresses);
    QVERIFY2(extra.error().isEmpty(), qPrintable(extra.error()));
    // No fleet is started in this test, so the requests go out on both cards and nothing comes
    // back.
    Widget widget;
    QVERIFY(selectAll(widget));
    QVERIFY(search(widget));
    // Taken once after the search has ended; the checks below all read the same text.
    const QString notice = widget.noticeText();
    // Once for each card, not for each of its addresses.
    QCOMPARE(notice.count("nothing at all reached port 8003 on"), 2);
    for (const QString &address : extra.added())
        QVERIFY2(!notice.contains(address + " ("), qPrintable(notice));
    // A card with many addresses is named by its first one, as it is in the list of devices.
    QVERIFY2(notice.contains("nothing at all reached port 8003 on 10.77.0.1 (tool0)"),
             qPrintable(notice));
    QVERIFY2(notice.contains("nothing at all reached port 8003 on 10.77.1.1 (tool1)"),
             qPrintable(notice));
    // Every address was searched: none is offered as another place to look.
    QVERIFY2(!notice.contains("search there"), qPrintable(notice));
    QVERIFY2(notice.contains("which this computer has no address on"), qPrintable(notice));
}

// The class is declared in this source file, so the code that moc generates for it has to be
// included here, after the declaration.
QTEST_MAIN(TestAllInterfaces)
#include "tst_allinterfaces.moc"
