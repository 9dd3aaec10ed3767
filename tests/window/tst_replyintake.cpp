// SPDX-License-Identifier: MIT
#include "iplinkdelegate.h"
#include "replyfactory.h"
#include "resources.h"
#include "core/search/searchnotices.h"
#include "widget.h"
#include "core/search/searchgroup.h"
#include "tablecells.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace ReplyFactory;

namespace {
// What the table's type column shows for the models these tests send: lq7100a_16m is listed as TX
// when it reports "encoder" and as RX when it reports "x", while lq8200awx_32m is listed as WTX.
const QString TX = QStringLiteral("TVX100T(TX)");
const QString RX = QStringLiteral("TVX100R(RX)");
const QString WTX = QStringLiteral("TVX100P(WTX)");
} // namespace

// Replies are handed straight to the window's processReply(), with no network. After each step the
// tests hold the device list, the counts, the table and the notices against one another, so a
// change to one that forgets the others fails here.
class TestReplyIntake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void intake_data();
    void intake();
    void rowShowsRecord();
    void countLabel_data();
    void countLabel();
    void clearForgetsListedDevices();
    void repeatedScalarKeyListsQtsValue();
    void newDeviceAfterSortGoesToBottom();
    void listStopsAtItsBound();

private:
    // Looked up at each call, because init() makes a new window for every test and a kept pointer
    // would dangle.
    QTableView *table() const { return m_widget->findChild<QTableView *>("tableWidget"); }
    // The identifier a reply must carry to be taken. It is read once in initTestCase(), because Qt
    // Test calls intake_data() before init(), when there is no window to ask.
    QString m_host;
    std::unique_ptr<Widget> m_widget;
};

void TestReplyIntake::initTestCase()
{
    initDiscoveryResources();
    m_host = Widget().hostIdentifier();
}

void TestReplyIntake::init()
{
    m_widget.reset(new Widget);
    // intake_data() has already built its datagrams with m_host; a window with another identifier
    // would refuse them all.
    QCOMPARE(m_widget->hostIdentifier(), m_host);
}

// Without this, the reset in init() would build the next window while the old one still lives.
void TestReplyIntake::cleanup() { m_widget.reset(); }

// The window shows what its list takes; which replies the list takes, and
// as which model, is tst_devicelist's table.
void TestReplyIntake::intake_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("types");
    // Transmitters, receivers and wall plates, in that order.
    QTest::addColumn<QList<int>>("counts");

    const QJsonObject tx = device(1, "aa:00:00:00:00:01", "10.0.0.1", "lq7100a_16m", "encoder");
    const QByteArray txReply = datagram(m_host, tx);
    using L = QList<QByteArray>;

    QTest::newRow("one transmitter")
        << L { txReply } << QStringList { TX } << QList<int> { 1, 0, 0 };
    QTest::newRow("four identical answers listed once")
        << L { txReply, txReply, txReply, txReply } << QStringList { TX } << QList<int> { 1, 0, 0 };
    // The first three differ from a good reply in one value each: the host identifier, the status,
    // the command. The last is a good reply's JSON left without its Base64 coding.
    QTest::newRow("refused and broken datagrams are dropped")
        << L { datagram(ack(m_host + "0"), tx),
               datagram(with(ack(m_host), "status", "fail"), tx),
               datagram(with(ack(m_host), "cmd", "config get"), tx),
               QByteArray("garbage!"),
               QByteArray(),
               QByteArray("{}").toBase64(),
               text(ack(m_host), tx) }
        << QStringList() << QList<int> { 0, 0, 0 };
    // Four datagrams make three rows: the second txReply repeats a listed device and adds neither
    // a row nor a count.
    QTest::newRow("mixed fleet in arrival order")
        << L { datagram(m_host, device(7, "d", "10.0.0.7", "lq8200awx_32m", "encoder")), txReply,
               datagram(m_host, device(8, "e", "10.0.0.8", "lq7100a_16m", "x")), txReply }
        << QStringList { WTX, TX, RX } << QList<int> { 1, 1, 1 };
}

void TestReplyIntake::intake()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QStringList, types);
    QFETCH(QList<int>, counts);

    for (const QByteArray &d : datagrams)
        m_widget->processReply(d);

    QStringList listed;
    for (const DEVICEINFO &d : m_widget->devices())
        listed << d.typeName;
    QCOMPARE(listed, types);
    QCOMPARE(QList<int>({ m_widget->transmitterCount(), m_widget->receiverCount(),
                          m_widget->wallPlateCount() }),
             counts);
    QCOMPARE(table()->model()->rowCount(), types.size());
    for (int row = 0; row < types.size(); ++row)
        QCOMPARE(TableCells::text(table(), row, 1), types.at(row));
}

void TestReplyIntake::rowShowsRecord()
{
    QJsonObject dev = device(-5, "0a:1b:2c:3d:4e:5f", "10.77.0.9", "lq8200a_32m", "decoder");
    dev.insert("alias", "Lobby <b>RX</b>");
    dev.insert("httpport", 8080);
    dev.insert("version", "V2.3.4");
    m_widget->processReply(datagram(m_host, dev));
    QCOMPARE(table()->model()->rowCount(), 1);

    // The MAC is shown in capitals though it came in small letters; the negative id and the markup
    // in the alias are shown as they came.
    const QStringList expected {
        "-5",         RX,      "Lobby <b>RX</b>", "0A:1B:2C:3D:4E:5F", "10.77.0.9", "255.255.255.0",
        "10.0.0.254", "V2.3.4"
    };
    for (int column = 0; column < 8; ++column) {
        QCOMPARE(TableCells::text(table(), 0, column), expected.at(column));
        QCOMPARE(TableCells::data(table(), 0, column, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignHCenter | Qt::AlignVCenter));
    }
    // The port comes from the reply's httpport and shows only in the link; the cell's text stays
    // the bare address.
    QCOMPARE(TableCells::data(table(), 0, 4, IpLinkDelegate::LinkRole).toUrl(),
             QUrl("http://10.77.0.9:8080"));
    // No widget per row: the link is drawn by the column's delegate.
    QVERIFY(!TableCells::widget(table(), 0, 4));
    QVERIFY(qobject_cast<IpLinkDelegate *>(table()->itemDelegateForColumn(4)));
    // The record keeps the device object as it was sent, so its MAC is still in small letters
    // here, unlike in the cell.
    QCOMPARE(m_widget->devices().first().deviceJson,
             QJsonDocument(dev).toJson(QJsonDocument::Compact));
}

void TestReplyIntake::countLabel_data()
{
    QTest::addColumn<int>("tx");
    QTest::addColumn<int>("rx");
    QTest::addColumn<int>("wtx");
    QTest::addColumn<QString>("text");
    // Each number is padded to five places and followed by three blanks: 0 takes eight characters,
    // 4567 also eight, and 100000 overflows to nine without being cut.
    QTest::newRow("zeros") << 0 << 0 << 0
                           << "TVX100T(TX):0       TVX100R(RX):0       TVX100P(WTX):0       ";
    QTest::newRow("mixed") << 12 << 3 << 4567
                           << "TVX100T(TX):12      TVX100R(RX):3       TVX100P(WTX):4567    ";
    QTest::newRow("wider than five")
        << 100000 << 0 << 0 << "TVX100T(TX):100000   TVX100R(RX):0       TVX100P(WTX):0       ";
}

void TestReplyIntake::countLabel()
{
    QFETCH(int, tx);
    QFETCH(int, rx);
    QFETCH(int, wtx);
    QFETCH(QString, text);
    QCOMPARE(Widget::countText(tx, rx, wtx), text);
}

void TestReplyIntake::clearForgetsListedDevices()
{
    auto *label = m_widget->findChild<QLabel *>("countLabel");
    const QByteArray reply = datagram(m_host, device(1, "a", "10.0.0.1", "lq7100a_16m", "encoder"));
    m_widget->processReply(reply);
    QCOMPARE(label->text(), Widget::countText(1, 0, 0));

    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    QCOMPARE(m_widget->devices().size(), 0);
    QCOMPARE(table()->model()->rowCount(), 0);
    QCOMPARE(label->text(), Widget::countText(0, 0, 0));

    // The very same bytes again: had Clear emptied the table but kept its memory of known devices,
    // this would be dropped as a duplicate.
    m_widget->processReply(reply);
    QCOMPARE(m_widget->devices().size(), 1);
    QCOMPARE(m_widget->transmitterCount(), 1);
}

void TestReplyIntake::repeatedScalarKeyListsQtsValue()
{
    // Firmware that names "alias" twice is listed with the value Qt keeps.
    const QJsonObject tx = device(4, "aa:00:00:00:00:04", "10.0.0.4", "lq7100a_16m", "encoder");
    QByteArray json = text(ack(m_host), with(tx, "alias", "first"));
    // A QJsonObject holds a key once, so the second "alias" has to be written into the text. The
    // count below fails if the pattern was not found and nothing was replaced.
    json.replace(R"("alias":"first")", R"("alias":"first","alias":"second")");
    QCOMPARE(json.count(R"("alias")"), 2);
    // What Qt's own parser makes of the doubled key is the expected record, so the stored JSON
    // must hold "alias" once, with the later value.
    const QJsonObject kept = QJsonDocument::fromJson(json).object().value("device").toObject();
    QCOMPARE(kept.value("alias").toString(), QStringLiteral("second"));

    m_widget->processReply(json.toBase64());
    QCOMPARE(m_widget->devices().size(), 1);
    QCOMPARE(m_widget->devices().first().alias, QStringLiteral("second"));
    QCOMPARE(m_widget->devices().first().deviceJson,
             QJsonDocument(kept).toJson(QJsonDocument::Compact));
    QCOMPARE(TableCells::text(table(), 0, 2), QStringLiteral("second"));
    QCOMPARE(m_widget->transmitterCount(), 1);
}

void TestReplyIntake::newDeviceAfterSortGoesToBottom()
{
    // All share one address and differ in id and MAC, so the address alone must not make a reply a
    // duplicate.
    for (int id : { 5, 3, 9 })
        m_widget->processReply(datagram(m_host, device(id, QString::number(id), "10.0.0.1")));
    // Sorts the three rows to 3, 5, 9. The sort is not applied again to later arrivals: id 1 would
    // otherwise come first, not last.
    m_widget->hearSortChange(0, Qt::AscendingOrder);
    m_widget->processReply(datagram(m_host, device(1, "1", "10.0.0.1")));

    QStringList ids;
    for (int row = 0; row < table()->model()->rowCount(); ++row)
        ids << TableCells::text(table(), row, 0);
    QCOMPARE(ids, QStringList({ "3", "5", "9", "1" }));
    QCOMPARE(m_widget->devices().last().id, 1);
}

void TestReplyIntake::listStopsAtItsBound()
{
    // A bound of three is reached with a few replies; it is set before the first of them.
    m_widget->findChild<SearchGroup *>()->setListLimit(3);
    const auto reply = [&](int id) {
        return datagram(m_host, device(id, QStringLiteral("mac-%1").arg(id), "10.0.0.1"));
    };
    for (int id = 1; id <= 3; ++id)
        m_widget->processReply(reply(id));
    QVERIFY(m_widget->noticeText().isEmpty());

    // Devices 4 and 5 find the list full and count as unlisted. Device 2 is known and counts as a
    // duplicate even now, so that check must not give way to the bound. Device 6 answers another
    // host and is refused.
    m_widget->processReply(reply(4));
    m_widget->processReply(reply(2));
    m_widget->processReply(reply(5));
    m_widget->processReply(datagram("0123456789AB", device(6, "mac-6", "10.0.0.1")));

    // Nothing listed is lost, nothing new is added, and the operator is told.
    QList<int> ids;
    for (const DEVICEINFO &d : m_widget->devices())
        ids << d.id;
    QCOMPARE(ids, QList<int>({ 1, 2, 3 }));
    QCOMPARE(table()->model()->rowCount(), 3);
    QCOMPARE(m_widget->transmitterCount(), 3);
    QCOMPARE(m_widget->noticeText(), SearchNotices::listFull(3));
    const IntakeCounters counters = m_widget->intakeCounters();
    QCOMPARE(counters.unlisted, quint64(2));
    QCOMPARE(counters.duplicates, quint64(1));
    QCOMPARE(counters.refused, quint64(1));

    // Clear makes room again, and a list that fills anew is told anew.
    QTest::mouseClick(m_widget->findChild<QPushButton *>("clearBtn"), Qt::LeftButton);
    // Clear also sets the counter back to zero. Of the four replies that follow, 4, 5 and 6 fill
    // the list and 7 is the one left out, which gives the count of 1 below.
    QCOMPARE(m_widget->intakeCounters().unlisted, quint64(0));
    for (int id = 4; id <= 7; ++id)
        m_widget->processReply(reply(id));
    QCOMPARE(m_widget->devices().size(), 3);
    QCOMPARE(m_widget->intakeCounters().unlisted, quint64(1));
}

QTEST_MAIN(TestReplyIntake)
#include "tst_replyintake.moc"
