// SPDX-License-Identifier: MIT
#include "devicecolumns.h"
#include "deviceexport.h"
#include "deviceoutput.h"
#include "devicetracker.h"
#include "devicewarnings.h"
#include "discoverysearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

DEVICEINFO device(const QString &mac, const QString &address, const QString &alias = QStringLiteral("dev"))
{
    DEVICEINFO d;
    d.id = 7;
    d.alias = alias;
    d.devaddr = address;
    d.devmac = mac;
    d.version = QStringLiteral("V1.0.0");
    d.devtype = QStringLiteral("encoder");
    d.chip = QStringLiteral("lq8200a_32m");
    d.typeName = QStringLiteral("TVX100T(TX)");
    d.devnetmask = QStringLiteral("255.255.255.0");
    d.devgateway = QStringLiteral("10.0.0.254");
    d.httpport = 80;
    d.deviceJson = QByteArrayLiteral("{\"devaddr\":\"") + address.toUtf8() + "\"}";
    return d;
}

FoundDevice found(const DEVICEINFO &d, const QString &localAddress = QStringLiteral("10.0.0.1"))
{
    return FoundDevice { d, localAddress, d.devaddr, {} };
}

QStringList lines(const QByteArray &text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The command line's core rules: warnings, tracking across searches, and
// the forms it prints.
class TestDeviceOutput : public QObject
{
    Q_OBJECT

private slots:
    void senderDiffers_data();
    void senderDiffers();
    void outsideSubnet_data();
    void outsideSubnet();
    void sharedAddress_data();
    void sharedAddress();
    void annotateWarnsEachDeviceOfAConflict();
    void tracker_data();
    void tracker();
    void requestTimes_data();
    void requestTimes();
    void formats_data();
    void formats();
    void tableAlignsColumns();
    void jsonCarriesEveryField();
    void eventLines_data();
    void eventLines();
};

void TestDeviceOutput::senderDiffers_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("warned");
    QTest::newRow("same") << "10.0.0.5" << "10.0.0.5" << false;
    QTest::newRow("other") << "10.0.0.5" << "10.0.0.6" << true;
    QTest::newRow("empty") << "" << "10.0.0.5" << true;
    QTest::newRow("not an address") << "device.local" << "10.0.0.5" << true;
    QTest::newRow("IPv6") << "::1" << "10.0.0.5" << true;
}

void TestDeviceOutput::senderDiffers()
{
    QFETCH(QString, reported);
    QFETCH(QString, sender);
    QFETCH(bool, warned);
    const QString warning = DeviceWarnings::senderDiffers(device("aa", reported), sender);
    QCOMPARE(!warning.isEmpty(), warned);
    if (warned)
        QVERIFY2(warning.contains(sender), qPrintable(warning));
}

void TestDeviceOutput::outsideSubnet_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("localAddress");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << "10.0.0.5" << "10.0.0.1" << "255.255.255.0" << "";
    QTest::newRow("network's last address") << "10.0.0.255" << "10.0.0.1" << "255.255.255.0" << "";
    QTest::newRow("next network") << "10.0.1.5" << "10.0.0.1" << "255.255.255.0"
                                  << "address 10.0.1.5 is outside the subnet 10.0.0.0/24 of "
                                     "interface 10.0.0.1";
    QTest::newRow("wide mask") << "10.0.200.5" << "10.0.0.1" << "255.255.0.0" << "";
    QTest::newRow("narrow mask") << "10.0.0.20" << "10.0.0.1" << "255.255.255.240"
                                 << "address 10.0.0.20 is outside the subnet 10.0.0.0/28 of "
                                    "interface 10.0.0.1";
    QTest::newRow("no address to compare") << "" << "10.0.0.1" << "255.255.255.0" << "";
    QTest::newRow("no netmask") << "10.9.9.9" << "10.0.0.1" << "" << "";
}

void TestDeviceOutput::outsideSubnet()
{
    QFETCH(QString, address);
    QFETCH(QString, localAddress);
    QFETCH(QString, netmask);
    QFETCH(QString, expected);
    QCOMPARE(DeviceWarnings::outsideSubnet(device("aa", address), localAddress, QHostAddress(netmask)),
             expected);
}

void TestDeviceOutput::sharedAddress_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("otherMac");
    QTest::addColumn<QString>("otherAddress");
    QTest::addColumn<bool>("warned");
    QTest::newRow("two MACs, one address") << "AA:BB:00:00:00:01" << "10.0.0.5"
                                           << "AA:BB:00:00:00:02" << "10.0.0.5" << true;
    QTest::newRow("one MAC written two ways") << "AA:BB:00:00:00:01" << "10.0.0.5"
                                              << "aa-bb-00-00-00-01" << "10.0.0.5" << false;
    QTest::newRow("two addresses") << "AA:BB:00:00:00:01" << "10.0.0.5" << "AA:BB:00:00:00:02"
                                   << "10.0.0.6" << false;
    QTest::newRow("no address") << "AA:BB:00:00:00:01" << "" << "AA:BB:00:00:00:02" << ""
                                << false;
}

void TestDeviceOutput::sharedAddress()
{
    QFETCH(QString, mac);
    QFETCH(QString, address);
    QFETCH(QString, otherMac);
    QFETCH(QString, otherAddress);
    QFETCH(bool, warned);
    const QString warning =
        DeviceWarnings::sharedAddress(device(mac, address), device(otherMac, otherAddress));
    QCOMPARE(!warning.isEmpty(), warned);
    if (warned)
        QVERIFY(warning.contains(otherMac));
}

void TestDeviceOutput::annotateWarnsEachDeviceOfAConflict()
{
    QList<FoundDevice> list { found(device("AA:01", "10.0.0.5")),
                              found(device("AA:02", "10.0.0.6")),
                              found(device("AA:03", "10.0.0.5")),
                              found(device("AA:03", "10.0.0.5", "renamed")) };
    list[1].sender = QStringLiteral("10.0.0.9");
    DeviceWarnings::annotate(list, QHostAddress(QStringLiteral("255.255.255.0")));
    QCOMPARE(list.at(0).warnings,
             QStringList { DeviceWarnings::sharedAddress(list.at(0).device, list.at(2).device) });
    QCOMPARE(list.at(1).warnings,
             QStringList { DeviceWarnings::senderDiffers(list.at(1).device, "10.0.0.9") });
    // Against the first device once, not against its own second record.
    QCOMPARE(list.at(2).warnings.size(), 1);
    QVERIFY(list.at(2).warnings.constFirst().contains("AA:01"));
    QCOMPARE(list.at(3).warnings, list.at(2).warnings);
}

void TestDeviceOutput::tracker_data()
{
    // Each search is a list of "mac/address/name" devices; events as
    // "change mac" in their order.
    QTest::addColumn<QList<QStringList>>("searches");
    QTest::addColumn<int>("goneAfter");
    QTest::addColumn<QList<QStringList>>("events");
    QTest::newRow("new once, then quiet")
        << QList<QStringList> { { "A/1/a", "B/2/b" }, { "B/2/b", "A/1/a" } } << 3
        << QList<QStringList> { { "new A", "new B" }, {} };
    QTest::newRow("changed by address and name")
        << QList<QStringList> { { "A/1/a" }, { "A/9/a" }, { "A/9/z" } } << 3
        << QList<QStringList> { { "new A" }, { "changed A" }, { "changed A" } };
    QTest::newRow("MAC case does not make a new device")
        << QList<QStringList> { { "aa:bb/1/a" }, { "AA-BB/1/a" } } << 3
        << QList<QStringList> { { "new aa:bb" }, { "changed AA-BB" } };
    QTest::newRow("gone after the third miss")
        << QList<QStringList> { { "A/1/a", "B/2/b" }, { "A/1/a" }, { "A/1/a" }, { "A/1/a" } } << 3
        << QList<QStringList> { { "new A", "new B" }, {}, {}, { "gone B" } };
    QTest::newRow("a miss is forgiven when it comes back")
        << QList<QStringList> { { "B/2/b" }, {}, { "B/2/b" }, {}, {} } << 3
        << QList<QStringList> { { "new B" }, {}, {}, {}, {} };
    QTest::newRow("gone at once, then new again")
        << QList<QStringList> { { "B/2/b" }, {}, { "B/2/b" } } << 1
        << QList<QStringList> { { "new B" }, { "gone B" }, { "new B" } };
    QTest::newRow("no MAC: known by address")
        << QList<QStringList> { { "/1/a", "/2/b" }, { "/1/z", "/3/c" } } << 1
        << QList<QStringList> { { "new ", "new " }, { "changed ", "new ", "gone " } };
}

void TestDeviceOutput::tracker()
{
    QFETCH(QList<QStringList>, searches);
    QFETCH(int, goneAfter);
    QFETCH(QList<QStringList>, events);
    DeviceTracker tracker(goneAfter);
    for (int s = 0; s < searches.size(); ++s) {
        QList<FoundDevice> list;
        for (const QString &entry : searches.at(s)) {
            const QStringList parts = entry.split('/');
            list << found(device(parts.at(0), "10.0.0." + parts.at(1), parts.at(2)));
        }
        QStringList seen;
        for (const DeviceTracker::Event &event : tracker.update(list))
            seen << DeviceTracker::changeName(event.change) + ' ' + event.device.device.devmac;
        QCOMPARE(seen, events.at(s));
    }
}

void TestDeviceOutput::requestTimes_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QVector<int>>("times");
    QTest::newRow("the window's cycle") << 8000 << QVector<int> { 0, 2000, 4000, 6000 };
    QTest::newRow("longer: the same requests") << 20000 << QVector<int> { 0, 2000, 4000, 6000 };
    QTest::newRow("shorter: spread") << 2000 << QVector<int> { 0, 500, 1000, 1500 };
}

void TestDeviceOutput::requestTimes()
{
    QFETCH(int, duration);
    QFETCH(QVector<int>, times);
    QCOMPARE(DiscoverySearch::requestTimes(duration), times);
}

void TestDeviceOutput::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("withInterface");
    QTest::addColumn<QByteArray>("expected");
    const QList<DEVICEINFO> records { device("AA:01", "10.0.0.5", "=cmd"),
                                      device("AA:02", "10.0.0.6", "two, three") };
    QTest::newRow("export: the window's Save") << "export" << true << DeviceExport::text(records);
    QTest::newRow("csv: the window's CSV") << "csv" << false << DeviceExport::csvText(records);
    QTest::newRow("csv with interface")
        << "csv" << true
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface\r\n"
                      "7,TVX100T(TX),'=cmd,AA:01,10.0.0.5,255.255.255.0,10.0.0.254,V1.0.0,10.0.0.1\r\n"
                      "7,TVX100T(TX),\"two, three\",AA:02,10.0.0.6,255.255.255.0,10.0.0.254,V1.0.0,10.0.0.1\r\n");
    QTest::newRow("no devices, csv") << "csv" << true
        << QByteArray("ID,Type,Name,MAC Address,IP Address,Netmask,Gateway,Firmware,Interface\r\n");
    QTest::newRow("no devices, jsonl") << "jsonl" << false << QByteArray();
}

void TestDeviceOutput::formats()
{
    QFETCH(QString, format);
    QFETCH(bool, withInterface);
    QFETCH(QByteArray, expected);
    QList<FoundDevice> list;
    if (!QByteArray(QTest::currentDataTag()).startsWith("no devices"))
        list = { found(device("AA:01", "10.0.0.5", "=cmd")),
                 found(device("AA:02", "10.0.0.6", "two, three")) };
    DeviceOutput::Format parsed;
    QVERIFY(DeviceOutput::parseFormat(format, &parsed));
    QCOMPARE(DeviceOutput::render(parsed, list, withInterface), expected);
}

void TestDeviceOutput::tableAlignsColumns()
{
    const QList<FoundDevice> list { found(device("AA:01", "10.0.0.5", "a-rather-long-name")),
                                    found(device("AA:0002", "10.0.0.66", "")) };
    const QStringList table = lines(DeviceOutput::table(list, true));
    QCOMPARE(table.size(), 3);
    const QStringList titles = DeviceColumns::titles() << "Interface";
    // Every title starts where its column's cells start.
    for (int column = 1; column < titles.size(); ++column) {
        const int at = table.at(0).indexOf(titles.at(column));
        QVERIFY(at > 0);
        QCOMPARE(table.at(1).at(at - 1), QLatin1Char(' '));
        QVERIFY2(table.at(1).at(at) != QLatin1Char(' '), qPrintable(titles.at(column)));
    }
    QCOMPARE(table.at(1).mid(table.at(0).indexOf("Name"), 18), QStringLiteral("a-rather-long-name"));
    QCOMPARE(table.at(2).mid(table.at(0).indexOf("IP Address"), 9), QStringLiteral("10.0.0.66"));
    for (const QString &line : table)
        QVERIFY(!line.endsWith(' '));
}

void TestDeviceOutput::jsonCarriesEveryField()
{
    FoundDevice f = found(device("AA:01", "10.0.0.5"), "10.0.0.1");
    f.warnings << "first" << "second";
    const QList<QString> jsonLines = lines(DeviceOutput::jsonLines({ f, f }));
    QCOMPARE(jsonLines.size(), 2);
    const QJsonObject object = QJsonDocument::fromJson(jsonLines.at(0).toUtf8()).object();
    for (int column = 0; column < DeviceColumns::Count; ++column)
        QCOMPARE(object.value(DeviceColumns::at(column).key).toString(),
                 DeviceColumns::text(f.device, column));
    QCOMPARE(object.value("httpport").toInt(), 80);
    QCOMPARE(object.value("chip").toString(), f.device.chip);
    QCOMPARE(object.value("devtype").toString(), f.device.devtype);
    QCOMPARE(object.value("interface").toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(object.value("warnings").toArray(), QJsonArray({ "first", "second" }));
}

void TestDeviceOutput::eventLines_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("new, text") << int(DeviceTracker::New) << false
                               << QByteArray("new\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\n");
    QTest::newRow("gone, text") << int(DeviceTracker::Gone) << false
                                << QByteArray("gone\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\n");
    QTest::newRow("changed, text")
        << int(DeviceTracker::Changed) << false
        << QByteArray("changed\t10.0.0.1\tAA:01\t10.0.0.6\tTVX100T(TX)\tb\tname: a -> b\tip: "
                      "10.0.0.5 -> 10.0.0.6\n");
}

void TestDeviceOutput::eventLines()
{
    QFETCH(int, change);
    QFETCH(bool, json);
    QFETCH(QByteArray, expected);
    const DeviceTracker::Event event { DeviceTracker::Change(change),
                                       found(device("AA:01", "10.0.0.6", "b")),
                                       found(device("AA:01", "10.0.0.5", "a")) };
    QCOMPARE(DeviceOutput::eventLine(event, json), expected);
    // The same event as JSON: the device's object, the event, what changed.
    const QJsonObject object =
        QJsonDocument::fromJson(DeviceOutput::eventLine(event, true)).object();
    QCOMPARE(object.value("event").toString(), DeviceTracker::changeName(event.change));
    QCOMPARE(object.value("ip").toString(), QStringLiteral("10.0.0.6"));
    const QJsonArray changed = event.change == DeviceTracker::Changed
        ? QJsonArray { "name", "ip" }
        : QJsonArray();
    QCOMPARE(object.value("changed").toArray(), changed);
}

QTEST_GUILESS_MAIN(TestDeviceOutput)
#include "tst_deviceoutput.moc"
