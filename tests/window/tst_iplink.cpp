// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/list/devicelink.h"
#include "iplinkdelegate.h"
#include "replyfactory.h"
#include "widget.h"
#include "tablecells.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QTimer>
#include <QTableView>
#include <QtTest>

using namespace ReplyFactory;

// Stands in for the browser: records every URL the tool asks the system to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of opening, so a page opened twice shows up as two entries. The list lasts
    // for the whole run, and tests clear it before the action they check.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by the name given in initTestCase(), so renaming it or
    // changing its parameter breaks the recording without a compiler error.
    void open(const QUrl &url) { opened << url; }
};

class TestIpLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void webPageUrl_data();
    void webPageUrl();
    void onlyDeviceWebPagesOpen_data();
    void onlyDeviceWebPagesOpen();
    void clickingTheCellOpensThePage_data();
    void clickingTheCellOpensThePage();
    void linkIsDrawnAsPlainBoldText();
    void tableMenu_data();
    void tableMenu();

private:
    // One recorder serves all tests; it is registered in initTestCase() and taken off in
    // cleanupTestCase().
    UrlRecorder m_recorder;
    QString m_host;
};

void TestIpLink::initTestCase()
{
    // The application is set up before the first Widget is built on the next line.
    setUpApplication();
    // Replies must carry this identifier to be taken as answers to this host. It is read from a
    // temporary Widget and used for the widgets of all later tests.
    m_host = Widget().hostIdentifier();
    // Schemes that must never open are registered too. A wrong call is then recorded and fails the
    // test, instead of starting a program on the machine that runs it.
    for (const char *scheme : { "http", "https", "file", "javascript", "ftp", "mailto", "data" })
        QDesktopServices::setUrlHandler(scheme, &m_recorder, "open");
}

void TestIpLink::cleanupTestCase()
{
    // The list must match the one in initTestCase(), or a scheme would stay bound to the recorder.
    for (const char *scheme : { "http", "https", "file", "javascript", "ftp", "mailto", "data" })
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestIpLink::webPageUrl_data()
{
    QTest::addColumn<QString>("devaddr");
    QTest::addColumn<int>("httpport");
    QTest::addColumn<QUrl>("url");

    QTest::newRow("port 80") << "10.77.0.5" << 80 << QUrl("http://10.77.0.5:80");
    QTest::newRow("port 8080") << "10.77.0.5" << 8080 << QUrl("http://10.77.0.5:8080");
    // Here -1 stands for a reply without httpport. Like 0 and 70000, it gives a link without a
    // port and does not suppress the link.
    QTest::newRow("missing port") << "10.77.0.5" << -1 << QUrl("http://10.77.0.5");
    QTest::newRow("port 0") << "10.77.0.5" << 0 << QUrl("http://10.77.0.5");
    QTest::newRow("port too large") << "10.77.0.5" << 70000 << QUrl("http://10.77.0.5");
    QTest::newRow("empty address") << "" << 80 << QUrl();
    QTest::newRow("host name") << "evil.example" << 80 << QUrl();
    // Many address parsers expand 10.1 to 10.0.0.1. Only the full form of four decimal numbers may
    // give a link, so that the link goes where the text says.
    QTest::newRow("short form") << "10.1" << 80 << QUrl();
    QTest::newRow("leading zeros") << "010.0.0.1" << 80 << QUrl();
    QTest::newRow("hex octet") << "0xa.0.0.1" << 80 << QUrl();
    // From here to the image row, the address text carries something extra or is no address at
    // all. Picking a valid part out of it would be wrong, so the result is an empty URL.
    QTest::newRow("trailing path") << "10.0.0.1/admin" << 80 << QUrl();
    QTest::newRow("user info") << "x@10.0.0.1" << 80 << QUrl();
    QTest::newRow("file scheme") << "file:///etc/passwd" << 80 << QUrl();
    QTest::newRow("anchor markup") << "<a href=\"file:///etc/passwd\">10.0.0.1</a>" << 80 << QUrl();
    QTest::newRow("quote breaks out") << "10.0.0.1\" onclick=\"x" << 80 << QUrl();
    QTest::newRow("javascript") << "javascript:alert(1)" << 80 << QUrl();
    QTest::newRow("image") << "<img src=\"/dev/zero\">" << 80 << QUrl();
    QTest::newRow("ipv6") << "::1" << 80 << QUrl();
    // Well-formed addresses can be refused as well: 127.x.x.x is this computer, 0.x.x.x names no
    // host, and from 224 upwards there are only multicast, reserved and broadcast addresses.
    QTest::newRow("loopback") << "127.0.0.1" << 80 << QUrl();
    QTest::newRow("loopback net") << "127.8.9.10" << 8080 << QUrl();
    QTest::newRow("unspecified") << "0.0.0.0" << 80 << QUrl();
    QTest::newRow("this network") << "0.1.2.3" << 80 << QUrl();
    QTest::newRow("multicast") << "239.255.255.250" << 80 << QUrl();
    QTest::newRow("reserved") << "240.0.0.1" << 80 << QUrl();
    QTest::newRow("broadcast") << "255.255.255.255" << 80 << QUrl();
    // Link-local addresses stay allowed, unlike the special ranges above, since a device without a
    // configured address may use one.
    QTest::newRow("link-local") << "169.254.10.20" << 80 << QUrl("http://169.254.10.20:80");
    // The upper edge of the accepted range: the next first octet, 224, begins multicast.
    QTest::newRow("last unicast") << "223.255.255.254" << 80 << QUrl("http://223.255.255.254:80");
}

void TestIpLink::webPageUrl()
{
    QFETCH(QString, devaddr);
    QFETCH(int, httpport);
    QFETCH(QUrl, url);
    const QUrl built = DeviceLink::webPageUrl(devaddr, httpport);
    QCOMPARE(built, url);
    // Ties the two functions together: whatever webPageUrl() builds must pass isWebPageUrl(), and
    // the empty URL must not. If only one of them is changed, links would be shown that do not
    // open, or this check fails.
    QCOMPARE(DeviceLink::isWebPageUrl(built), url.isValid());
}

void TestIpLink::onlyDeviceWebPagesOpen_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("opens");
    // These URLs are handed over directly and do not come from webPageUrl(), so the rows show that
    // opening has a check of its own.
    QTest::newRow("device page") << QUrl("http://10.0.0.1:80") << true;
    QTest::newRow("device page without port") << QUrl("http://10.0.0.1") << true;
    // Even a valid address is refused under another scheme; the device pages use http only.
    QTest::newRow("https") << QUrl("https://10.0.0.1") << false;
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("host name") << QUrl("http://evil.example") << false;
    QTest::newRow("path") << QUrl("http://10.0.0.1/x") << false;
    QTest::newRow("query") << QUrl("http://10.0.0.1?x=1") << false;
    QTest::newRow("user") << QUrl("http://u:p@10.0.0.1") << false;
    QTest::newRow("empty") << QUrl() << false;
    QTest::newRow("this computer") << QUrl("http://127.0.0.1:80") << false;
    QTest::newRow("unspecified") << QUrl("http://0.0.0.0") << false;
}

void TestIpLink::onlyDeviceWebPagesOpen()
{
    QFETCH(QUrl, url);
    QFETCH(bool, opens);
    // Entries from earlier rows would otherwise be counted here.
    m_recorder.opened.clear();
    IpLinkDelegate::openWebPage(url);
    // Compares the whole list, so opening the right page twice or altering the URL on the way
    // fails as well.
    QCOMPARE(m_recorder.opened, opens ? QList<QUrl> { url } : QList<QUrl>());
}

void TestIpLink::clickingTheCellOpensThePage_data()
{
    QTest::addColumn<QString>("devaddr");
    // A negative value means that the reply has no httpport key.
    QTest::addColumn<int>("httpport");
    QTest::addColumn<QList<QUrl>>("opened");

    QTest::newRow("device") << "10.77.0.7" << 8080 << QList<QUrl> { QUrl("http://10.77.0.7:8080") };
    QTest::newRow("no port") << "10.77.0.7" << -1 << QList<QUrl> { QUrl("http://10.77.0.7") };
    QTest::newRow("anchor to a file")
        << "<a href=\"file:///etc/passwd\">10.0.0.1</a>" << 80 << QList<QUrl>();
    QTest::newRow("javascript") << "javascript:alert(1)" << 80 << QList<QUrl>();
    QTest::newRow("image") << "<img src=\"/dev/zero\">" << 80 << QList<QUrl>();
    QTest::newRow("quote") << "10.0.0.1\" href=\"file:///" << 80 << QList<QUrl>();
}

void TestIpLink::clickingTheCellOpensThePage()
{
    QFETCH(QString, devaddr);
    QFETCH(int, httpport);
    QFETCH(QList<QUrl>, opened);

    Widget widget;
    QJsonObject dev = device(1, "aa", devaddr);
    dev.insert("httpport", httpport);
    // insert() has already stored -1, which would be a port sent with a bad value. Removing the
    // key makes it a port that was not sent.
    if (httpport < 0)
        dev.remove("httpport");
    widget.processReply(datagram(m_host, dev));
    widget.show();
    // The cell's position is read from the laid-out table, and the click needs a window that is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    auto *table = widget.findChild<QTableView *>("tableWidget");
    // Column 4 is the IP address. The text must appear exactly as sent, markup included, before
    // the click can say anything about it.
    QCOMPARE(TableCells::text(table, 0, 4), devaddr);
    m_recorder.opened.clear();
    const QPoint centre = TableCells::rect(table, 0, 4).center();
    // The position is relative to the viewport, so the click goes there and not to the table,
    // whose header would shift it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(m_recorder.opened, opened);

    // The cell's edge is outside the link text: no click there opens anything.
    m_recorder.opened.clear();
    const QRect cell = TableCells::rect(table, 0, 4);
    // Two pixels from the left edge is still inside the cell but before the text begins. This must
    // hold even in rows where the click on the centre opened a page.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 2, cell.center().y()));
    QVERIFY(m_recorder.opened.isEmpty());
}

void TestIpLink::linkIsDrawnAsPlainBoldText()
{
    Widget widget;
    // The order of the replies fixes the rows used below: the linkable address is row 0, the
    // markup row 1.
    widget.processReply(datagram(m_host, device(1, "aa", "10.77.0.7")));
    widget.processReply(datagram(m_host, device(2, "bb", "<b>not-a-link</b>")));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto *table = widget.findChild<QTableView *>("tableWidget");

    const QImage image = table->viewport()->grab().toImage();
    // One pixel in exactly the link colour is enough. Smoothed glyph edges are blends and do not
    // match, so the strokes need some pixels in full colour, which bold text provides.
    auto hasLinkColour = [&](int row) {
        const QRect cell = TableCells::rect(table, row, 4);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.pixelColor(x, y) == IpLinkDelegate::linkColor())
                    return true;
        return false;
    };
    QVERIFY(hasLinkColour(0));
    // Unlinkable text is shown as it is, in the normal text colour.
    QVERIFY(!hasLinkColour(1));
    // The colour shows only how the cell is drawn; this checks that there is no target behind it
    // either.
    QVERIFY(TableCells::data(table, 1, 4, IpLinkDelegate::LinkRole).toUrl().isEmpty());

    // linkRect() works from the font and the cell rectangle, so both are copied from the real
    // table. With another font, the computed area would not match the drawn text.
    QStyleOptionViewItem option;
    option.font = table->font();
    option.rect = TableCells::rect(table, 0, 4);
    const QRect textRect = IpLinkDelegate::linkRect(option, "10.77.0.7");
    QTest::mouseMove(table->viewport(), textRect.center());
    // The cursor changes only once the mouse event has been handled, so the check is repeated
    // until it holds or times out.
    QTRY_COMPARE(table->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Still in the same cell, but left of the text: the hand must depend on the text's area and
    // not on the cell.
    QTest::mouseMove(table->viewport(), QPoint(option.rect.left() + 1, option.rect.center().y()));
    QTRY_COMPARE(table->viewport()->cursor().shape(), Qt::ArrowCursor);
}

void TestIpLink::tableMenu_data()
{
    QTest::addColumn<int>("row"); // -1: below the last row
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<QList<QUrl>>("opened");

    // The exact clipboard text for both devices: a header, tabs between cells and a newline after
    // each line. The two tabs after the 8 enclose an empty type, and the tab in "lobby\tleft" has
    // become a blank, since it would otherwise push the later cells one column on.
    const QString all = QStringLiteral(
        "ID\tType\tName\tMAC Address\tIP Address\tNetmask\tGateway\tFirmware\n"
        "7\tTVX100T(TX)\tlobby left\tAA:07\t10.77.0.7\t255.255.255.0\t10.0.0.254\tV1.0.0\n"
        "8\t\t'=cmd\tAA:08\tbogus\t255.255.255.0\t10.0.0.254\tV1.0.0\n");
    const QStringList none;
    QTest::newRow("copy a cell") << 0 << 3 << "Copy cell" << none << "AA:07" << QList<QUrl>();
    // A spreadsheet would run a cell that begins with "=" as a formula. The apostrophe in front
    // makes it take the cell as text, for a single cell as well as in copied rows.
    QTest::newRow("a cell is copied as a spreadsheet takes it, running nothing")
        << 1 << 2 << "Copy cell" << QStringList { "Open web page" } << "'=cmd" << QList<QUrl>();
    QTest::newRow("a cell's tab is a blank, as in a row")
        << 0 << 2 << "Copy cell" << none << "lobby left" << QList<QUrl>();
    // section() counts from 0, so 1 selects the line of the first device and leaves the header
    // out. It drops the newline, which is put back here.
    QTest::newRow("copy a row") << 0 << 0 << "Copy row" << none << all.section('\n', 1, 1) + '\n'
                                << QList<QUrl>();
    QTest::newRow("copy all rows")
        << 1 << 7 << "Copy all rows" << QStringList { "Open web page" } << all << QList<QUrl>();
    // Opening a page must not touch the clipboard, which the test has emptied before; hence the
    // empty text.
    QTest::newRow("open the web page") << 0 << 1 << "Open web page" << none << QString()
                                       << QList<QUrl> { QUrl("http://10.77.0.7:8080") };
    // Without a row under the mouse only the action for the whole table remains. The disabled
    // entries are listed in menu order, because the test compares the lists as they are.
    QTest::newRow("below the rows")
        << -1 << 0 << "Copy all rows" << QStringList { "Copy cell", "Copy row", "Open web page" }
        << all << QList<QUrl>();
}

void TestIpLink::tableMenu()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, action);
    QFETCH(QStringList, disabled);
    QFETCH(QString, copied);
    QFETCH(QList<QUrl>, opened);

    Widget widget;
    // Large enough to leave blank space under the two rows, which the case with row -1 clicks
    // into.
    widget.resize(1200, 400);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The tab in the alias and the port 8080 are there for the copied texts and the opened URL in
    // the data. The second device has an address that gives no link, so its menu must disable the
    // web page.
    widget.processReply(datagram(
        m_host,
        with(with(device(7, "aa:07", "10.77.0.7"), "alias", "lobby\tleft"), "httpport", 8080)));
    widget.processReply(
        datagram(m_host, with(device(8, "aa:08", "bogus", "other"), "alias", "=cmd")));
    auto *table = widget.findChild<QTableView *>("tableWidget");
    // For row -1 the point lies 5 pixels above the lower edge of the viewport, below the last row.
    const QPoint at = row >= 0 ? TableCells::rect(table, row, column).center()
                               : QPoint(10, table->viewport()->height() - 5);

    // Clears what an earlier row left behind, so that a menu action that does nothing cannot pass
    // on old results.
    QApplication::clipboard()->clear();
    m_recorder.opened.clear();
    QStringList seenDisabled;
    bool shown = false;
    // The timer has to be set before the signal is sent: the menu blocks that call with its own
    // event loop, and only a timer firing inside the loop can reach it.
    QTimer::singleShot(0, this, [&] {
        // Without an open menu the function returns with shown still false, and the test fails
        // below instead of hanging.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        QAction *chosen = nullptr;
        // Separators are left out of the disabled list. The wanted action is found by its text, so
        // a renamed menu entry must be renamed in the data too.
        for (QAction *item : menu->actions()) {
            if (!item->isSeparator() && !item->isEnabled())
                seenDisabled << item->text();
            if (item->text() == action)
                chosen = item;
        }
        // Closing lets the menu's event loop end after this function returns. The action is then
        // triggered by hand, which does nothing if it is disabled.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    // Sent directly in place of a right click. It returns once the menu has closed, so the results
    // can be checked at once.
    emit table->customContextMenuRequested(at);
    QVERIFY(shown);
    QCOMPARE(seenDisabled, disabled);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    // Checked in the copy cases too, where the list must be empty: copying may not open a page.
    QCOMPARE(m_recorder.opened, opened);
}

QTEST_MAIN(TestIpLink)
#include "tst_iplink.moc"
