// SPDX-License-Identifier: MIT
#include "core/list/devicesorter.h"

#include <QtTest>

// Runs DeviceSorter's in-place sort and its conversion of address text to a 32-bit number against
// tables of inputs and expected results. Qt Test calls a slot ending in _data first, then the slot
// of the same name once for each row, where QFETCH looks the columns up by name and type. Both
// must therefore match the addColumn() calls. Sorted records are compared as short strings, not as
// whole records, and a second check confirms that the records themselves survived. Declaring
// DEVICEINFO as a metatype is what lets a QList of it be a table column.
Q_DECLARE_METATYPE(DEVICEINFO)

namespace {

// The alias follows from the id, so records with equal ids differ just in type, MAC or address.
// Ties between them are settled by what the row sets.
DEVICEINFO record(int id, const QString &typeName, const QString &mac = QString(),
                  const QString &addr = QString())
{
    DEVICEINFO d;
    d.id = id;
    d.typeName = typeName;
    d.devmac = mac;
    d.devaddr = addr;
    d.alias = QStringLiteral("n%1").arg(id);
    return d;
}

// A short description of the order, easy to read in a failure message.
QStringList order(const QList<DEVICEINFO> &devices, int column)
{
    QStringList out;
    for (const DEVICEINFO &d : devices) {
        // Columns other than IP and MAC are written as "id/type", which shows both the sort key
        // and the tie-breaker; an empty type leaves a trailing slash, as in "2/".
        switch (column) {
        case DeviceSorter::IpColumn:
            out << d.devaddr;
            break;
        case DeviceSorter::MacColumn:
            out << d.devmac;
            break;
        default:
            out << QStringLiteral("%1/%2").arg(d.id).arg(d.typeName);
        }
    }
    return out;
}

// The labels first differ at their seventh character, T, R or P, so descending text order is TX,
// RX, WTX.
const QString TX = QStringLiteral("TVX100T(TX)");
const QString RX = QStringLiteral("TVX100R(RX)");
const QString WTX = QStringLiteral("TVX100P(WTX)");

} // namespace

class TestDeviceSorter : public QObject
{
    Q_OBJECT

private slots:
    void sort_data();
    void sort();
    void ipv4Value_data();
    void ipv4Value();
};

void TestDeviceSorter::sort_data()
{
    QTest::addColumn<QList<DEVICEINFO>>("devices");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // The three records with id 3 arrive as RX, WTX, TX, which is not the expected tie order, so a
    // sort that merely kept ties in place would fail.
    const QList<DEVICEINFO> ids { record(3, RX), record(-1, TX), record(0, RX), record(3, WTX),
                                  record(3, TX) };
    QTest::newRow("id ascending, ties by type descending")
        << ids << 0 << int(Qt::AscendingOrder)
        << QStringList { "-1/" + TX, "0/" + RX, "3/" + TX, "3/" + RX, "3/" + WTX };
    // The direction does not flip the tie rule: reversing the ascending result would put 3/WTX
    // first, yet 3/TX is expected.
    QTest::newRow("id descending, ties still by type descending")
        << ids << 0 << int(Qt::DescendingOrder)
        << QStringList { "3/" + TX, "3/" + RX, "3/" + WTX, "0/" + RX, "-1/" + TX };

    const QList<DEVICEINFO> types { record(2, QString()), record(9, RX), record(1, WTX),
                                    record(4, TX),        record(1, TX), record(3, RX) };
    QTest::newRow("type ascending lists labels in descending text order")
        << types << 1 << int(Qt::AscendingOrder)
        << QStringList { "1/" + TX, "4/" + TX, "3/" + RX, "9/" + RX, "1/" + WTX, "2/" };
    QTest::newRow("type descending, unclassified first, ids ascending")
        << types << 1 << int(Qt::DescendingOrder)
        << QStringList { "2/", "1/" + WTX, "3/" + RX, "9/" + RX, "1/" + TX, "4/" + TX };

    const QList<DEVICEINFO> macs { record(1, TX, "BB:00"), record(2, TX, ""),
                                   record(3, TX, "AA:FF"), record(4, TX, "AA:FF:00") };
    QTest::newRow("mac ascending")
        << macs << 3 << int(Qt::AscendingOrder) << QStringList { "", "AA:FF", "AA:FF:00", "BB:00" };
    QTest::newRow("mac descending") << macs << 3 << int(Qt::DescendingOrder)
                                    << QStringList { "BB:00", "AA:FF:00", "AA:FF", "" };

    const QList<DEVICEINFO> ips { record(1, TX, "", "10.0.0.10"), record(2, TX, "", "10.0.0.9"),
                                  record(3, TX, "", "192.168.1.1"),
                                  record(4, TX, "", "not an address"),
                                  record(5, TX, "", "9.255.255.255") };
    QTest::newRow("ip ascending is numeric, non-addresses first")
        << ips << 4 << int(Qt::AscendingOrder)
        << QStringList { "not an address", "9.255.255.255", "10.0.0.9", "10.0.0.10",
                         "192.168.1.1" };
    QTest::newRow("ip descending") << ips << 4 << int(Qt::DescendingOrder)
                                   << QStringList { "192.168.1.1", "10.0.0.10", "10.0.0.9",
                                                    "9.255.255.255", "not an address" };

    // For these columns the sort must leave the input alone, so the expected strings come from the
    // unsorted list. Passing 0 to order() gives the same "id/type" form that sort() gets from the
    // default case.
    for (int column : { 2, 5, 6, 7, -1 }) {
        QTest::addRow("column %d keeps the order", column)
            << ids << column << int(Qt::AscendingOrder) << order(ids, 0);
    }
    QTest::newRow("empty list") << QList<DEVICEINFO>() << 0 << int(Qt::AscendingOrder)
                                << QStringList();
}

void TestDeviceSorter::sort()
{
    QFETCH(QList<DEVICEINFO>, devices);
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    // The sort works in place on devices; this copy keeps the input for the check at the end.
    const QList<DEVICEINFO> before = devices;
    DeviceSorter::sort(devices, column, Qt::SortOrder(order));
    // The fetched int named order hides the helper function, hence the leading colons.
    QCOMPARE(::order(devices, column), expected);
    // Sorting only reorders: the same records, none lost or changed.
    QCOMPARE(devices.size(), before.size());
    // Equal size plus containment proves a pure reordering because no row holds the same record
    // twice; with duplicates, occurrences would have to be counted.
    for (const DEVICEINFO &d : before)
        QVERIFY(devices.contains(d));
}

void TestDeviceSorter::ipv4Value_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("value");
    QTest::newRow("address") << "10.0.0.10" << quint32(0x0A00000A);
    QTest::newRow("top") << "255.255.255.255" << quint32(0xFFFFFFFF);
    QTest::newRow("mapped") << "::ffff:10.0.0.1" << quint32(0x0A000001);
    // Zero is also the result for text that is no IPv4 address, so a caller cannot tell the two
    // apart by the value.
    QTest::newRow("zero") << "0.0.0.0" << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("ipv6") << "fe80::1" << quint32(0);
    QTest::newRow("name") << "device.local" << quint32(0);
}

void TestDeviceSorter::ipv4Value()
{
    QFETCH(QString, text);
    QFETCH(quint32, value);
    QCOMPARE(DeviceSorter::ipv4Value(text), value);
}

QTEST_APPLESS_MAIN(TestDeviceSorter)
#include "tst_devicesorter.moc"
