// SPDX-License-Identifier: MIT
#include "core/list/devicewarnings.h"
#include "core/list/warningindex.h"
#include "devicerecords.h"

#include <QtTest>

using DeviceRecords::device;
using DeviceRecords::found;

namespace {

const QHostAddress slash24(QStringLiteral("255.255.255.0"));

// "AA:01/10.0.0.5" (sender the address), "AA:01/10.0.0.5<10.0.0.2" (the
// reply from 10.0.0.2), "AA:01/10.0.0.5<" (handed in, no sender), each
// found on 10.0.0.1 unless "@10.0.0.254" (a second card on the subnet) ends it.
FoundDevice parsed(QString text)
{
    QString card = QStringLiteral("10.0.0.1");
    const int on = text.lastIndexOf(QLatin1Char('@'));
    if (on >= 0) {
        card = text.mid(on + 1);
        text.truncate(on);
    }
    const int from = text.indexOf(QLatin1Char('<'));
    const QString who = from < 0 ? text : text.left(from);
    const int slash = who.indexOf(QLatin1Char('/'));
    FoundDevice f = found(device(who.left(slash), who.mid(slash + 1)), card);
    if (from >= 0)
        f.sender = text.mid(from + 1);
    return f;
}

// The command line's warnings for a list from several cards: each card's
// devices annotated as one search's, in list order.
QList<FoundDevice> annotatedByCard(const QList<FoundDevice> &list, const QHostAddress &netmask)
{
    QMap<QString, QList<int>> rowsOn;
    for (int row = 0; row < list.size(); ++row)
        rowsOn[list.at(row).interfaceAddress] << row;
    QList<FoundDevice> whole = list;
    for (const QList<int> &rows : std::as_const(rowsOn)) {
        QList<FoundDevice> card;
        for (int row : rows)
            card << list.at(row);
        DeviceWarnings::annotate(card, netmask);
        for (int i = 0; i < rows.size(); ++i)
            whole[rows.at(i)] = card.at(i);
    }
    return whole;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Which devices of a growing list draw a warning, kept as each arrives: the
// same verdicts and texts as the whole list's warnings.
class TestWarningIndex : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheWholeList_data();
    void agreesWithTheWholeList();
    void reorderedAgreesWithOneBuiltInThatOrder_data();
    void reorderedAgreesWithOneBuiltInThatOrder();
    void aDeviceWithoutSenderIsNotJudgedByIt();
    void clearForgetsAll();
    void reportedAddressesAreParsed_data();
    void reportedAddressesAreParsed();
};

void TestWarningIndex::agreesWithTheWholeList_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::newRow("clean") << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.6" };
    QTest::newRow("one address, two MACs")
        << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.6", "AA:03/10.0.0.5" };
    QTest::newRow("one device answering twice, changed, is no conflict of address")
        << QStringList { "AA:01/10.0.0.5", "aa:01/10.0.0.5" };
    QTest::newRow("a third MAC on a shared address")
        << QStringList { "AA:01/10.0.0.5", "AA:01/10.0.0.5", "AA:02/10.0.0.5", "AA:03/10.0.0.5" };
    QTest::newRow("one MAC, two addresses") << QStringList { "AA:01/10.0.0.5", "AA:01/10.0.0.9" };
    QTest::newRow("both at once") << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.5",
                                                   "AA:01/10.0.0.7", "AA:04/10.0.0.8" };
    QTest::newRow("no address, no MAC share nothing")
        << QStringList { "AA:01/<10.0.0.7", "AA:02/<10.0.0.8", "/10.0.0.5", "/10.0.0.6" };
    QTest::newRow("reply through another address")
        << QStringList { "AA:01/10.0.0.9<10.0.0.2", "AA:02/10.0.0.3" };
    QTest::newRow("outside the subnet") << QStringList { "AA:01/10.78.0.2", "AA:02/10.0.0.3" };
    QTest::newRow("behind a relay, outside the subnet")
        << QStringList { "AA:01/10.78.0.2<10.0.0.2", "AA:02/10.78.0.3<10.0.0.2" };
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("AA:%1/10.0.0.%2").arg(i % 13).arg(i % 7 + 1);
    QTest::newRow("many overlapping") << many;
    QTest::newRow("one device heard on two cards shares nothing with itself")
        << QStringList { "AA:01/10.0.0.5", "AA:01/10.0.0.5@10.0.0.254" };
    QTest::newRow("shared on one card, alone on the other")
        << QStringList { "AA:01/10.0.0.5", "AA:02/10.0.0.5", "AA:01/10.0.0.5@10.0.0.254",
                         "AA:03/10.0.0.9@10.0.0.254", "AA:03/10.0.0.8@10.0.0.254" };
    QTest::newRow("hostile fields") << QStringList { QStringLiteral("<b>x</b>/10.0.0.5\x1b[2J"),
                                                     QStringLiteral("AA:02/10.0.0.5\x1b[2J"),
                                                     QStringLiteral("<b>x</b>/10.0.0.6") };
}

// After every device appended, each row draws a warning exactly when the
// whole list's annotate() gives it one, with the same texts; append() names
// the rows that drew their first one.
void TestWarningIndex::agreesWithTheWholeList()
{
    QFETCH(QStringList, devices);
    WarningIndex index;
    QList<FoundDevice> list;
    QSet<int> before;
    for (const QString &text : devices) {
        list << parsed(text);
        const QList<int> warned = index.append(list.constLast(), slash24);
        const QList<FoundDevice> whole = annotatedByCard(list, slash24);
        QSet<int> now;
        for (int row = 0; row < whole.size(); ++row) {
            const QStringList expected = whole.at(row).warnings + whole.at(row).conflicts;
            QCOMPARE(index.concerns(row), !expected.isEmpty());
            if (!expected.isEmpty())
                now << row;
            const QStringList texts = index.warnings(
                row, [&](int i) { return list.at(i); }, slash24);
            QCOMPARE(sorted(texts), sorted(expected));
        }
        QCOMPARE(index.concerned(), now.size());
        QList<int> first = (now - before).values();
        std::sort(first.begin(), first.end());
        QCOMPARE(warned, first);
        before = now;
    }
    QCOMPARE(index.size(), devices.size());
}

void TestWarningIndex::reorderedAgreesWithOneBuiltInThatOrder_data()
{
    agreesWithTheWholeList_data();
}

// A sort reorders the rows: the index then answers for every row as one made
// by appending the devices in their new order, and goes on from there.
void TestWarningIndex::reorderedAgreesWithOneBuiltInThatOrder()
{
    QFETCH(QStringList, devices);
    QList<FoundDevice> list;
    for (const QString &text : devices)
        list << parsed(text);
    const int n = list.size();
    QVector<QVector<int>> orders { QVector<int>(n), QVector<int>(n), QVector<int>(n) };
    for (int row = 0; row < n; ++row) {
        orders[0][row] = n - 1 - row;
        orders[1][row] = (row + 1) % n;
        // Odd rows first, then even: apart what were neighbours.
        orders[2][row] = row < n / 2 ? 2 * row + 1 : 2 * (row - n / 2);
    }
    for (const QVector<int> &oldRowOf : std::as_const(orders)) {
        WarningIndex index;
        for (const FoundDevice &found : std::as_const(list))
            index.append(found, slash24);
        index.reorder(oldRowOf);
        WarningIndex fresh;
        QList<FoundDevice> reordered;
        for (int row = 0; row < n; ++row) {
            reordered << list.at(oldRowOf.at(row));
            fresh.append(reordered.constLast(), slash24);
        }
        QCOMPARE(index.concerned(), fresh.concerned());
        for (int row = 0; row < n; ++row) {
            QCOMPARE(index.causes(row), fresh.causes(row));
            QCOMPARE(index.sharingAddress(reordered.at(row)),
                     fresh.sharingAddress(reordered.at(row)));
            QCOMPARE(index.sharingMac(reordered.at(row)), fresh.sharingMac(reordered.at(row)));
        }
        // One more device after the sort: the same rows draw their first warning.
        const FoundDevice more = parsed(QStringLiteral("AA:01/10.0.0.5"));
        QCOMPARE(index.append(more, slash24), fresh.append(more, slash24));
        QCOMPARE(index.concerned(), fresh.concerned());
    }
}

void TestWarningIndex::aDeviceWithoutSenderIsNotJudgedByIt()
{
    WarningIndex index;
    // Handed in by a test or a tool: it came from no socket, on no interface.
    QVERIFY(index.append(parsed("AA:01/10.78.0.2<"), slash24).isEmpty());
    QVERIFY(!index.concerns(0));
    // What it shares still counts.
    QCOMPARE(index.append(parsed("AA:01/10.78.0.3<"), slash24), QList<int>({ 0, 1 }));
    QCOMPARE(int(index.causes(0)), int(WarningIndex::SharedMac));
}

void TestWarningIndex::clearForgetsAll()
{
    WarningIndex index;
    index.append(parsed("AA:01/10.0.0.5"), slash24);
    index.append(parsed("AA:02/10.0.0.5"), slash24);
    QCOMPARE(index.concerned(), 2);
    index.clear();
    QCOMPARE(index.size(), 0);
    QCOMPARE(index.concerned(), 0);
    // Nothing of the old list is shared with the new one.
    QVERIFY(index.append(parsed("AA:03/10.0.0.5"), slash24).isEmpty());
    QVERIFY(index.sharingAddress(parsed("AA:03/10.0.0.5")).isEmpty());
}

void TestWarningIndex::reportedAddressesAreParsed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("reported");
    QTest::newRow("its address") << "10.80.0.9"
                                 << ""
                                 << "10.80.0.9" << true;
    QTest::newRow("its address, padded") << "10.80.0.253 "
                                         << ""
                                         << "10.80.0.253" << true;
    QTest::newRow("its gateway") << "10.0.0.5"
                                 << "10.80.0.252"
                                 << "10.80.0.252" << true;
    QTest::newRow("its gateway, padded") << "10.0.0.5"
                                         << "\t10.80.0.252"
                                         << "10.80.0.252" << true;
    QTest::newRow("another address") << "10.80.0.9"
                                     << "10.80.0.1"
                                     << "10.80.0.250" << false;
    QTest::newRow("text that is no address") << "bogus"
                                             << ""
                                             << "bogus" << false;
}

// The window's reach hint avoids every address or gateway a listed device
// reports, compared as addresses, not as text.
void TestWarningIndex::reportedAddressesAreParsed()
{
    QFETCH(QString, address);
    QFETCH(QString, gateway);
    QFETCH(QString, asked);
    QFETCH(bool, reported);
    FoundDevice f = parsed(QStringLiteral("AA:01/10.0.0.7"));
    f.device.devaddr = address;
    f.device.devgateway = gateway;
    WarningIndex index;
    index.append(f, slash24);
    QCOMPARE(index.isReported(asked), reported);
    index.clear();
    QVERIFY(!index.isReported(asked));
}

QTEST_GUILESS_MAIN(TestWarningIndex)
#include "tst_warningindex.moc"
