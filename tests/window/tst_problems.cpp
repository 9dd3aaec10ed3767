// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/output/subnetfix.h"
#include "core/net/interfaceselection.h"
#include "replyfactory.h"
#include "tablecells.h"
#include "core/output/outsidetext.h"
#include "widget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace ReplyFactory;

namespace {

// One crafted device: what it reports and where its reply came from.
struct Crafted
{
    // Matched without regard to case: listSite() gives ids 4 and 5 MACs that differ only in case
    // and expects them reported as one shared MAC.
    QString mac;
    QString address;
    // Handed to processReply() apart from the JSON, so it can disagree with the address the device
    // reports. Empty means the device is not judged by where its reply came from.
    QString sender;
    // Goes into the reply as its alias. When empty, list() inserts none and the device keeps the
    // factory's own, which the tests below read as "dev-" and its id.
    QString name;
};

const QString hostileName = QStringLiteral("<b>bold</b><img src=x> & \x1b]0;owned\x07\x1b[2J")
    + QChar(0x202e);
// The tooltips are expected to show this in upper case, as <I>AA:66</I>, so both a check for raw
// markup and the expected text have to mind the case.
const QString hostileMac = QStringLiteral("<i>AA:66</i>");

} // namespace

// The devices that need attention, in the window, offscreen: crafted
// replies handed to the intake with the address each came from, on the
// subnet of the interface the window starts on.
class TestProblems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withNoProblemNothingShows();
    void rowsAreMarkedAndTold_data();
    void rowsAreMarkedAndTold();
    void aHoveredRowShowsItsWarnings();
    void theBarShowsOnlyThoseAndAllAgain();
    void arrivalsSortAndClearKeepTheFilter();
    void marksFollowTheirDevicesThroughASort_data();
    void marksFollowTheirDevicesThroughASort();
    void aDeviceOutsideTheSubnetSaysHowToReachIt();

private:
    QTableView *table() const { return TableCells::table(m_widget.get()); }
    QPushButton *attentionButton() const
    {
        return m_widget->findChild<QPushButton *>("attentionBtn");
    }
    // The button's text while it shows; empty when hidden.
    QString attentionText() const
    {
        // isVisibleTo() asks whether the button would show along with the window, so the answer
        // does not depend on the window itself being on screen. A button that is not found reads
        // as hidden.
        QPushButton *button = attentionButton();
        return button && button->isVisibleTo(m_widget.get()) ? button->text() : QString();
    }
    bool marked(int row) const
    {
        // A row counts as marked when its first column yields a non-null icon. A missing
        // decoration converts to a null QIcon, so clean rows need no separate case.
        return !TableCells::data(table(), row, 0, Qt::DecorationRole).value<QIcon>().isNull();
    }
    // An address of the interface's subnet (host part n), and one outside it.
    QString inside(int n) const;
    QString outside(int n) const;
    // What the window suggests adding for outside(): below the top two.
    QString suggested() const;
    void list(const Crafted &d, int id);
    // The crafted site: one device of each kind, and a clean one between.
    void listSite();
    QStringList shownIds() const;

    // Read once from a probe window and put into each crafted datagram, so the tests count on
    // later windows in this process having the same identifier.
    QString m_host;
    // Keeps an empty address when no usable interface matches the window's. The tests that check
    // for this skip themselves, since inside() and outside() would have no subnet to work from.
    InterfaceSelection::Entry m_entry;
    std::unique_ptr<Widget> m_widget;
};

// Runs once before the tests. A short-lived window tells which local address the program picks by
// itself, and the usable interface with that address supplies the netmask and name used from then
// on.
void TestProblems::initTestCase()
{
    setUpApplication();
    Widget probe;
    m_host = probe.hostIdentifier();
    for (const InterfaceSelection::Entry &entry : InterfaceSelection::usableEntries()) {
        if (entry.address == probe.localAddress())
            m_entry = entry;
    }
}

// Qt Test calls this before each test function and again for each data row, so every case starts
// with an empty table. Waiting for exposure matters because several tests check visibility,
// geometry or cell positions.
void TestProblems::init()
{
    m_widget.reset(new Widget);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
}

// Destroys the window before the next init(), so no two of these windows exist at once and nothing
// listed carries over.
void TestProblems::cleanup() { m_widget.reset(); }

// Joins the interface's network bits with the host bits of n. With a /24 mask, n = 20 gives an
// address ending in 20. Host bits that do not fit are cut off, so two values of n stay distinct
// only while the subnet has room for both: in a /28, 20 and 4 give the same address.
QString TestProblems::inside(int n) const
{
    const quint32 mask = m_entry.netmask.toIPv4Address();
    const quint32 local = QHostAddress(m_entry.address).toIPv4Address();
    quint32 address = (local & mask) | (quint32(n) & ~mask);
    // No device may sit on this machine's own address. If the local address ends in 20, inside(20)
    // moves to 120 on a /24.
    if (address == local)
        address = (local & mask) | (quint32(n + 100) & ~mask);
    return QHostAddress(address).toString();
}

// For a /24 the mask is 0xffffff00, and mask & ~(mask << 1) leaves 0x100, the lowest network bit.
// Flipping it turns a third byte of 1 into 0, or 2 into 3, so the result is a neighbouring subnet
// and never the local one, whatever n is.
QString TestProblems::outside(int n) const
{
    const quint32 mask = m_entry.netmask.toIPv4Address();
    const quint32 local = QHostAddress(m_entry.address).toIPv4Address();
    // The lowest bit of the network part flipped: the next subnet.
    const quint32 bit = mask & ~(mask << 1);
    return QHostAddress(((local & mask) ^ bit) | (quint32(n) & ~mask)).toString();
}

// Uses the same neighbouring subnet as outside(), with host part ~mask - 2. For a /24 that is 255
// - 2 = 253, which leaves 255, the broadcast address, and 254 alone. The expected tooltip and
// command are built from it, so it must follow the window's own choice.
QString TestProblems::suggested() const
{
    const quint32 mask = m_entry.netmask.toIPv4Address();
    const quint32 local = QHostAddress(m_entry.address).toIPv4Address();
    const quint32 bit = mask & ~(mask << 1);
    return QHostAddress(((local & mask) ^ bit) | (~mask - 2)).toString();
}

// Builds one reply and passes it straight to the window's intake, without a socket. The netmask is
// set to the interface's, so a device from outside() differs from the local subnet by its address
// and not by its mask.
void TestProblems::list(const Crafted &d, int id)
{
    QJsonObject object = device(id, d.mac, d.address);
    object.insert("devnetmask", m_entry.netmask.toString());
    if (!d.name.isEmpty())
        object.insert("alias", d.name);
    m_widget->processReply(datagram(m_host, object), d.sender);
}

// On a fresh window the row is the id less one, and the tests rely on that. Ids 2 and 3 share an
// address, 4 and 5 a MAC, 6 is outside the subnet, 7 replied from another address, and 9 and 10
// share the hostile MAC. That makes 2 + 2 + 1 + 1 + 2 = 8 that need attention; 1 and 8 are clean.
// Adding or reordering devices changes the counts and rows expected below.
void TestProblems::listSite()
{
    const QString shared = inside(20);
    list({ "AA:00:00:00:00:01", inside(10), inside(10), QString() }, 1);
    list({ "AA:00:00:00:00:02", shared, shared, QString() }, 2);
    list({ "AA:00:00:00:00:03", shared, shared, QString() }, 3);
    list({ "AA:00:00:00:00:04", inside(30), inside(30), QString() }, 4);
    list({ "aa:00:00:00:00:04", inside(31), inside(31), QString() }, 5);
    list({ "AA:00:00:00:00:06", outside(5), outside(5), QString() }, 6);
    list({ "AA:00:00:00:00:07", inside(40), inside(41), QString() }, 7);
    // A hostile name alone is no problem: this device must stay unmarked although its name is full
    // of markup and controls.
    list({ "AA:00:00:00:00:08", inside(50), inside(50), hostileName }, 8);
    list({ hostileMac, inside(60), inside(60), hostileName }, 9);
    list({ hostileMac, inside(61), inside(61), QString() }, 10);
}

// Gives the ids in the order the rows stand. The filter hides rows in the view and leaves them in
// the model, so rows are counted from the table and the hidden ones passed over.
QStringList TestProblems::shownIds() const
{
    QStringList ids;
    for (int row = 0; row < TableCells::rows(table()); ++row) {
        if (!table()->isRowHidden(row))
            ids << TableCells::text(table(), row, 0);
    }
    return ids;
}

void TestProblems::withNoProblemNothingShows()
{
    if (m_entry.address.isEmpty())
        QSKIP("no usable interface to be on the subnet of");
    list({ "AA:00:00:00:00:01", inside(10), inside(10), QString() }, 1);
    list({ "AA:00:00:00:00:02", inside(11), inside(11), hostileName }, 2);
    // Handed in without a sender, as other tests do: not judged by where it came from.
    list({ "AA:00:00:00:00:03", outside(3), QString(), QString() }, 3);
    QVERIFY(!m_widget->findChild<QWidget *>("surveyBar")->isVisible());
    // QRect::bottom() is top + height - 1, which accounts for the last 1 here. With the bar hidden
    // the table must reach down to 11 pixels from the window's edge, so the bar leaves no gap
    // behind.
    QCOMPARE(table()->geometry().bottom(), m_widget->height() - 11 - 1);
    QCOMPARE(m_widget->attentionCount(), 0);
    for (int row = 0; row < 3; ++row) {
        QVERIFY(!marked(row));
        QCOMPARE(m_widget->problemToolTip(row), QString());
        QCOMPARE(m_widget->reachCommand(row), QString());
    }
}

void TestProblems::rowsAreMarkedAndTold_data()
{
    // The row, and what its tooltip holds; none for a clean row.
    QTest::addColumn<int>("row");
    // Texts the tooltip must contain, already HTML-escaped. The addresses depend on the interface,
    // so they are placeholders that the test fills in: %20 becomes inside(20), %o5 outside(5), and
    // %s/ the suggested address with its slash.
    QTest::addColumn<QStringList>("told");
    QTest::newRow("clean") << 0 << QStringList();
    QTest::newRow("shared address")
        << 1
        << QStringList { "address %20 is reported by 2 devices: AA:00:00:00:00:02 and "
                         "AA:00:00:00:00:03" };
    QTest::newRow("the other on that address")
        << 2
        << QStringList { "address %20 is reported by 2 devices: AA:00:00:00:00:02 and "
                         "AA:00:00:00:00:03" };
    QTest::newRow("shared MAC")
        << 3
        << QStringList { "MAC address AA:00:00:00:00:04 is reported by 2 devices: %30 "
                         "&quot;dev-4&quot; and %31 &quot;dev-5&quot;" };
    QTest::newRow("outside the subnet")
        << 5
        << QStringList { "address %o5 is outside the subnet", "Its web page may not open", "%s/" };
    QTest::newRow("reply through another address")
        << 6 << QStringList { "reports address &quot;%40&quot; but its reply came from %41" };
    QTest::newRow("clean, with a hostile name") << 7 << QStringList();
    // The MAC is expected in upper case, tags included, and each control character as visible
    // text: the doubled backslashes here stand for a single one in the tooltip.
    QTest::newRow("hostile MAC and name, shared")
        << 8
        << QStringList { "MAC address &lt;I&gt;AA:66&lt;/I&gt; is reported by 2 devices: "
                         "%60 &quot;&lt;b&gt;bold&lt;/b&gt;&lt;img src=x&gt; &amp; "
                         "\\x1b]0;owned\\x07\\x1b[2J\\u202e&quot; and %61" };
}

void TestProblems::rowsAreMarkedAndTold()
{
    QFETCH(int, row);
    QFETCH(QStringList, told);
    if (m_entry.address.isEmpty())
        QSKIP("no usable interface to be on the subnet of");
    listSite();
    // Counts devices, not causes: each of the two that share an address or a MAC is counted.
    QCOMPARE(m_widget->attentionCount(), 8);
    QCOMPARE(marked(row), !told.isEmpty());
    const QString tip = m_widget->problemToolTip(row);
    QCOMPARE(tip.isEmpty(), told.isEmpty());
    // Taken by value because the placeholders are replaced in place. The text is then searched for
    // within the tooltip, which may say more than is listed here.
    for (QString expected : told) {
        // arg() replaces only the %1 in "%%1", so 20 yields the placeholder "%20".
        for (int n : { 20, 30, 31, 40, 41, 60, 61 })
            expected.replace(QStringLiteral("%%1").arg(n), inside(n));
        expected.replace("%s/", suggested() + '/');
        expected.replace("%o5", outside(5));
        QVERIFY2(tip.contains(expected), qPrintable(tip + "\nlacks\n" + expected));
    }
    // Outside text stays text: no markup of a device's, no control character.
    QVERIFY(!tip.contains("<b>bold") && !tip.contains("<i>AA") && !tip.contains("<img"));
    for (const QChar c : tip)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f && c.unicode() != 0x202e,
                 qPrintable(tip));
    // Only the first cell carries the mark.
    QVERIFY(TableCells::data(table(), row, 1, Qt::DecorationRole).isNull());

    // A screen reader hears the mark in words on every cell of the row: the
    // same warnings, as plain text.
    for (int column = 0; column < table()->model()->columnCount(); ++column) {
        // Read from every column, since a screen reader may stand on any cell of the row, while
        // the icon is on the first column alone.
        const QString words =
            TableCells::data(table(), row, column, Qt::AccessibleDescriptionRole).toString();
        QCOMPARE(words.startsWith("needs attention:"), !told.isEmpty());
        for (QString expected : told) {
            for (int n : { 20, 30, 31, 40, 41, 60, 61 })
                expected.replace(QStringLiteral("%%1").arg(n), inside(n));
            expected.replace("%s/", suggested() + '/');
            expected.replace("%o5", outside(5));
            // The description is plain text, so the entities of the expected tooltip are turned
            // back. &amp; has to come last: done first, an escaped "&amp;lt;" would become "&lt;"
            // and then wrongly "<".
            expected.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">");
            expected.replace("&amp;", "&");
            QVERIFY2(words.contains(expected), qPrintable(words + "\nlacks\n" + expected));
        }
        for (const QChar c : words)
            QVERIFY2(!OutsideText::isControl(c), qPrintable(words));
    }
}

void TestProblems::aHoveredRowShowsItsWarnings()
{
    if (m_entry.address.isEmpty())
        QSKIP("no usable interface to be on the subnet of");
    listSite();
    QWidget *viewport = table()->viewport();
    // Row 1 is id 2, one of the two on the shared address. Column 2 shows that the tooltip belongs
    // to the whole row, not just to the marked first cell.
    const QRect cell = table()->visualRect(table()->model()->index(1, 2));
    QHelpEvent help(QEvent::ToolTip, cell.center(), viewport->mapToGlobal(cell.center()));
    QApplication::sendEvent(viewport, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), m_widget->problemToolTip(1));
    QToolTip::hideText();
    // QToolTip hides after a short delay. Without this wait the old tooltip could still be up when
    // the clean row is checked, and that check would fail.
    QTRY_VERIFY(!QToolTip::isVisible());
    // A clean row keeps the cell's own tooltip, which it has none of.
    const QRect clean = table()->visualRect(table()->model()->index(0, 2));
    QHelpEvent none(QEvent::ToolTip, clean.center(), viewport->mapToGlobal(clean.center()));
    QApplication::sendEvent(viewport, &none);
    QVERIFY(!QToolTip::isVisible());
}

void TestProblems::theBarShowsOnlyThoseAndAllAgain()
{
    if (m_entry.address.isEmpty())
        QSKIP("no usable interface to be on the subnet of");
    list({ "AA:00:00:00:00:01", inside(10), inside(10), QString() }, 1);
    QCOMPARE(attentionText(), QString());
    // Reports one address and replies from another, which is enough by itself for a warning. One
    // device also checks the singular wording.
    list({ "AA:00:00:00:00:20", inside(80), inside(81), QString() }, 20);
    QCOMPARE(attentionText(), QStringLiteral("1 device needs attention"));
    QVERIFY(m_widget->findChild<QWidget *>("surveyBar")->isVisible());
    // The first device of the site is the one listed already.
    listSite();
    // Device 20 and the site's eight make nine.
    QCOMPARE(attentionText(), QStringLiteral("9 devices need attention"));

    // The button's tooltip tells the list's warnings as the command line
    // does, a line for each cause, outside text escaped.
    QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), attentionButton()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(attentionButton(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString summary = QToolTip::text();
    for (const QString &line :
         { QStringLiteral("9 devices need attention"),
           QStringLiteral("address %1 is reported by 2 devices: AA:00:00:00:00:02 and "
                          "AA:00:00:00:00:03")
               .arg(inside(20)),
           QStringLiteral("MAC address &lt;I&gt;AA:66&lt;/I&gt; is reported by 2 devices"),
           QStringLiteral("reports address &quot;%1&quot; but its reply came from %2")
               .arg(inside(80), inside(81)),
           QStringLiteral("address %1 is outside the subnet").arg(outside(5)) })
        QVERIFY2(summary.contains(line), qPrintable(summary + "\nlacks\n" + line));
    QVERIFY(!summary.contains("<i>AA") && !summary.contains("<b>bold"));
    QToolTip::hideText();

    QTest::mouseClick(attentionButton(), Qt::LeftButton);
    // Rows stand in order of arrival, so 20, listed before the rest of the site, comes first. The
    // clean 1 and 8 are hidden.
    QCOMPARE(shownIds(), QStringList({ "20", "2", "3", "4", "5", "6", "7", "9", "10" }));
    // While the button is checked its text may go on after the count, so only the start is
    // compared. Unchecked, it must match exactly again.
    QVERIFY(attentionText().startsWith("9 devices need attention"));
    QVERIFY(attentionButton()->isChecked());

    QTest::mouseClick(attentionButton(), Qt::LeftButton);
    QCOMPARE(shownIds().size(), TableCells::rows(table()));
    QCOMPARE(attentionText(), QStringLiteral("9 devices need attention"));
}

void TestProblems::arrivalsSortAndClearKeepTheFilter()
{
    if (m_entry.address.isEmpty())
        QSKIP("no usable interface to be on the subnet of");
    // Qt lets a window's shortcuts fire only while that window is active, and Ctrl+F is sent
    // further down.
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    listSite();
    attentionButton()->click();
    const QStringList problems { "2", "3", "4", "5", "6", "7", "9", "10" };
    QCOMPARE(shownIds(), problems);

    // A clean arrival stays hidden; one that shares the clean device's
    // address brings that one in too.
    list({ "AA:00:00:00:00:0B", inside(70), inside(70), QString() }, 11);
    QCOMPARE(shownIds(), problems);
    // Now 1 and 12 are on the same address, so the row of 1, listed long before and hidden until
    // now, has to be judged again and shown. Eight and these two make ten.
    list({ "AA:00:00:00:00:0C", inside(10), inside(10), QString() }, 12);
    QCOMPARE(shownIds(), QStringList({ "1", "2", "3", "4", "5", "6", "7", "9", "10", "12" }));
    // "10 devices need attention" is 25 characters long; whatever the checked button adds after it
    // is left out.
    QCOMPARE(attentionText().left(25), QStringLiteral("10 devices need attention"));

    // Sorted, the same devices show; the filter's text narrows them further.
    table()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // The ids must sort as numbers: as text, 10 and 12 would come before 2.
    QCOMPARE(shownIds(), QStringList({ "1", "2", "3", "4", "5", "6", "7", "9", "10", "12" }));
    for (int row = 0; row < TableCells::rows(table()); ++row)
        QCOMPARE(marked(row), !table()->isRowHidden(row));
    QTest::keyClick(m_widget.get(), Qt::Key_F, Qt::ControlModifier);
    // Matches the default names dev-1, dev-10, dev-11 and dev-12. With the button checked, the
    // clean 11 stays hidden, so a row shows only if it passes both filters; unchecking the button
    // brings 11 in.
    m_widget->findChild<QLineEdit *>("filterEdit")->setText("dev-1");
    QCOMPARE(shownIds(), QStringList({ "1", "10", "12" }));
    attentionButton()->click();
    QCOMPARE(shownIds(), QStringList({ "1", "10", "11", "12" }));
    attentionButton()->click();
    QCOMPARE(shownIds(), QStringList({ "1", "10", "12" }));
    m_widget->findChild<QLineEdit *>("filterEdit")->setText(QString());
    QCOMPARE(shownIds().size(), 10);

    // Clear forgets it all: what comes next is shown, the button gone.
    m_widget->findChild<QPushButton *>("clearBtn")->click();
    // The button was still checked when Clear was pressed. If that filter outlived the clearing,
    // the clean device listed next would be hidden.
    QCOMPARE(attentionText(), QString());
    list({ "AA:00:00:00:00:01", inside(10), inside(10), QString() }, 1);
    QCOMPARE(shownIds(), QStringList({ "1" }));
    // Shares the address of the first device, so the button comes back, and it must come back
    // unchecked.
    list({ "AA:00:00:00:00:02", inside(10), inside(10), QString() }, 2);
    QVERIFY(!attentionButton()->isChecked());
    QCOMPARE(shownIds(), QStringList({ "1", "2" }));
}

void TestProblems::marksFollowTheirDevicesThroughASort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::newRow("MAC, ascending") << 3 << int(Qt::AscendingOrder);
    QTest::newRow("MAC, descending") << 3 << int(Qt::DescendingOrder);
    QTest::newRow("IP, descending") << 4 << int(Qt::DescendingOrder);
}

// A sort moves each device's mark and tooltip with it: the rows marked are
// the devices that need attention, wherever they stand now, and only them
// show when asked.
void TestProblems::marksFollowTheirDevicesThroughASort()
{
    QFETCH(int, column);
    QFETCH(int, order);
    listSite();
    // Remembered by id, because row numbers mean other devices once the table is sorted.
    QStringList warned;
    for (int row = 0; row < TableCells::rows(table()); ++row) {
        if (marked(row))
            warned << TableCells::text(table(), row, 0);
    }
    QVERIFY(!warned.isEmpty());
    table()->horizontalHeader()->setSortIndicator(column, Qt::SortOrder(order));
    QStringList ids;
    for (int row = 0; row < TableCells::rows(table()); ++row)
        ids << TableCells::text(table(), row, 0);
    // The sort reordered the rows: else it would show nothing.
    QVERIFY(ids != QStringList({ "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" }));
    for (int row = 0; row < TableCells::rows(table()); ++row) {
        const QString id = TableCells::text(table(), row, 0);
        QCOMPARE(marked(row), warned.contains(id));
        // The tooltip is read through the model here, on a column without the icon, so the mark
        // and the warnings are each checked against the device now in the row.
        QCOMPARE(TableCells::data(table(), row, 1, Qt::ToolTipRole).toString().isEmpty(),
                 !warned.contains(id));
    }
    QTest::mouseClick(attentionButton(), Qt::LeftButton);
    QStringList shown = shownIds();
    // shownIds() follows the sorted table and warned the order of arrival, so both are put in the
    // same text order before they are compared.
    std::sort(shown.begin(), shown.end());
    std::sort(warned.begin(), warned.end());
    QCOMPARE(shown, warned);
}

void TestProblems::aDeviceOutsideTheSubnetSaysHowToReachIt()
{
    if (m_entry.address.isEmpty())
        QSKIP("no usable interface to be on the subnet of");
    listSite();
    // Row 5 is id 6, the one device of the site outside the subnet.
    const QString command = m_widget->reachCommand(5);
    if (SubnetFix::thisSystem() == SubnetFix::System::Linux)
        QCOMPARE(
            command,
            QStringLiteral("ip addr add %1/%2 dev %3")
                .arg(suggested())
                .arg(QHostAddress::parseSubnet(m_entry.address + '/' + m_entry.netmask.toString())
                         .second)
                .arg(m_entry.interfaceName));
    else if (SubnetFix::thisSystem() == SubnetFix::System::Windows)
        QVERIFY2(command.startsWith("netsh interface ipv4 add address "), qPrintable(command));
    else
        QCOMPARE(command, QString()); // the advice alone, without a command
    // The tooltip is HTML, so the command is looked for in its escaped form. Where there is no
    // command, the empty string is found in any tooltip.
    QVERIFY(m_widget->problemToolTip(5).contains(command.toHtmlEscaped()));
    // Only a device outside the subnet has one.
    for (int row : { 0, 1, 3, 6 })
        QCOMPARE(m_widget->reachCommand(row), QString());

    // The row's menu copies it; nothing is run.
    QApplication::setActiveWindow(m_widget.get());
    QVERIFY(QTest::qWaitForWindowActive(m_widget.get()));
    QStringList texts;
    QTimer watch;
    // The request below is expected to return only when the menu closes, so a timer has to work
    // the menu from inside its event loop. It does nothing until a popup is open, then notes the
    // entries and triggers the copy.
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            texts << action->text();
            if (action->text() == "Copy command to reach its subnet")
                action->trigger();
        }
        // Lets the request for the menu return; with the menu left open the test would hang there.
        menu->close();
    });
    watch.start(20);
    // Emptied first, so that text left from before cannot pass for the copied command.
    QApplication::clipboard()->clear();
    const QRect cell = table()->visualRect(table()->model()->index(5, 1));
    emit table()->customContextMenuRequested(cell.center());
    watch.stop();
    QVERIFY2(texts.contains("Copy command to reach its subnet"), qPrintable(texts.join('|')));
    QVERIFY(texts.contains("Copy warnings"));
    QCOMPARE(QApplication::clipboard()->text(), command);

    // A clean row offers neither.
    texts.clear();
    watch.start(20);
    const QRect clean = table()->visualRect(table()->model()->index(0, 1));
    emit table()->customContextMenuRequested(clean.center());
    watch.stop();
    // Shows that a menu did open. Without this, the two checks for absent entries would also pass
    // with no menu at all.
    QVERIFY(!texts.isEmpty());
    QVERIFY(!texts.contains("Copy command to reach its subnet"));
    QVERIFY(!texts.contains("Copy warnings"));
}

QTEST_MAIN(TestProblems)
#include "tst_problems.moc"
