// SPDX-License-Identifier: MIT
// The searches on several addresses side by side, fed by hand: no socket is
// opened, so a cycle sends nothing (an unbound request socket sends no request).
#include "core/list/devicecolumns.h"
#include "core/list/devicewarnings.h"
#include "core/output/subnetfix.h"
#include "core/report/reportinput.h"
#include "core/search/searchgroup.h"
#include "core/search/searchnotices.h"
#include "replyfactory.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ReplyFactory;

namespace {

const InterfaceSelection::Entry first { "10.77.0.1", "tool0", "0A0000000001",
                                        QHostAddress("255.255.255.0") };
const InterfaceSelection::Entry second { "10.77.1.1", "tool1", "0A0000000002",
                                         QHostAddress("255.255.255.0") };
// Further addresses of tool0: one in its subnet, one in a subnet of its own.
const InterfaceSelection::Entry firstAgain { "10.77.0.9", "tool0", "0A0000000001",
                                             QHostAddress("255.255.255.0") };
const InterfaceSelection::Entry firstElsewhere { "10.88.0.1", "tool0", "0A0000000001",
                                                 QHostAddress("255.255.255.0") };

// A reply of the device with MAC mac to the search on entry.
QByteArray replyTo(const InterfaceSelection::Entry &entry, const QString &mac,
                   const QString &address, const QString &chip = "lq8200a_32m",
                   const QString &devtype = "encoder")
{
    return datagram(entry.hostId, device(1, mac, address, chip, devtype));
}

QStringList macs(const DeviceList &list)
{
    QStringList out;
    for (const DEVICEINFO &device : list.records())
        out << device.devmac;
    return out;
}

} // namespace

class TestSearchGroup : public QObject
{
    Q_OBJECT

private slots:
    void everyAddressListsInArrivalOrder();
    void aSortCarriesEachRowsAddress();
    void oneAddressListsStraightIntoTheList();
    void rowsKeepTheirAddressUntilTheListEmpties();
    void oneCycleEndOverAllAddresses();
    void aWatchKeepsTheListOnEveryAddress_data();
    void aWatchKeepsTheListOnEveryAddress();
    void noticesNameTheirAddress_data();
    void noticesNameTheirAddress();
    void aCardsAddressesListADeviceOnce_data();
    void aCardsAddressesListADeviceOnce();
    void aCardsFiguresCountItsListOnce();
    void aCardIsNamedByTheAddressOfTheDevicesSubnet();
    void aCardJudgesEachAddressByItsOwnNetmask();
};

void TestSearchGroup::everyAddressListsInArrivalOrder()
{
    SearchGroup group({ first, second });
    QCOMPARE(group.size(), 2);
    QSignalSpy listed(&group, &SearchGroup::deviceListed);
    QCOMPARE(group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0), DeviceList::Listed);
    QCOMPARE(
        group.take(replyTo(second, "AA:02", "10.77.1.5", "lq7100a_16m", "decoder"), "10.77.1.5", 1),
        DeviceList::Listed);
    // One device that both cards reach is listed once for each.
    QCOMPARE(group.take(replyTo(second, "AA:01", "10.77.0.5"), "10.77.1.9", 1), DeviceList::Listed);
    // A repeat on one card is a duplicate there.
    QCOMPARE(group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0),
             DeviceList::Duplicate);
    // Each card's search answers to its own host id only.
    QCOMPARE(group.take(replyTo(second, "AA:03", "10.77.0.6"), "10.77.0.6", 0),
             DeviceList::Refused);
    QCOMPARE(group.take(replyTo(first, "AA:04", "10.77.0.7"), "10.77.0.7", 2), DeviceList::Refused);

    QCOMPARE(macs(group.list()), QStringList({ "AA:01", "AA:02", "AA:01" }));
    QCOMPARE(listed.size(), 3);
    for (int i = 0; i < listed.size(); ++i)
        QCOMPARE(listed.at(i).at(0).toInt(), i);
    QCOMPARE(group.list().count(DeviceClassifier::Transmitter), 2);
    QCOMPARE(group.list().count(DeviceClassifier::Receiver), 1);
    QCOMPARE(group.list().records().at(1).typeName, QStringLiteral("TVX100R(RX)"));
    QVERIFY(group.listsSeveral());

    const QList<FoundDevice> found = group.listed();
    QCOMPARE(found.size(), 3);
    const QStringList interfaces { "10.77.0.1", "10.77.1.1", "10.77.1.1" };
    const QStringList senders { "10.77.0.5", "10.77.1.5", "10.77.1.9" };
    for (int row = 0; row < found.size(); ++row) {
        QCOMPARE(found.at(row).interfaceAddress, interfaces.at(row));
        QCOMPARE(found.at(row).sender, senders.at(row));
        QCOMPARE(group.listedOn(row).interfaceName,
                 row == 0 ? QStringLiteral("tool0") : QStringLiteral("tool1"));
    }
    // Each card's own list is its own: the command line's per-address output.
    QCOMPARE(macs(group.at(0).list()), QStringList({ "AA:01" }));
    QCOMPARE(macs(group.at(1).list()), QStringList({ "AA:02", "AA:01" }));

    group.clearList();
    QVERIFY(group.list().isEmpty());
    QVERIFY(group.at(0).list().isEmpty() && group.at(1).list().isEmpty());
    QCOMPARE(group.list().count(DeviceClassifier::Transmitter), 0);
    // Emptied, each card lists its devices afresh.
    QCOMPARE(group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0), DeviceList::Listed);
}

void TestSearchGroup::aSortCarriesEachRowsAddress()
{
    SearchGroup group({ first, second });
    const QStringList order { "10.77.0.9", "10.77.0.3", "10.77.0.7", "10.77.0.1", "10.77.0.5" };
    QHash<QString, QString> cardOf;
    for (int i = 0; i < order.size(); ++i) {
        const InterfaceSelection::Entry &entry = i % 2 ? second : first;
        const QString mac = QStringLiteral("AA:%1").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(group.take(replyTo(entry, mac, order.at(i)), order.at(i), i % 2),
                 DeviceList::Listed);
        cardOf.insert(mac, entry.address);
    }
    int swaps = 0;
    group.list().sort(DeviceColumns::Ip, Qt::AscendingOrder, [&](int, int) { ++swaps; });
    QVERIFY(swaps > 0);
    QStringList sorted;
    for (int row = 0; row < group.list().size(); ++row) {
        const FoundDevice found = group.foundAt(row);
        sorted << found.device.devaddr;
        QCOMPARE(found.interfaceAddress, cardOf.value(found.device.devmac));
        QCOMPARE(found.sender, found.device.devaddr);
    }
    QCOMPARE(sorted,
             QStringList({ "10.77.0.1", "10.77.0.3", "10.77.0.5", "10.77.0.7", "10.77.0.9" }));
}

void TestSearchGroup::oneAddressListsStraightIntoTheList()
{
    SearchGroup group({ first });
    // No copy: the one search's list is the group's.
    QCOMPARE(&group.at(0).list(), &group.list());
    QSignalSpy listed(&group, &SearchGroup::deviceListed);
    QCOMPARE(group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5"), DeviceList::Listed);
    QCOMPARE(listed.size(), 1);
    QVERIFY(!group.listsSeveral());
    QCOMPARE(group.foundAt(0).interfaceAddress, first.address);

    // Another address alone: the same search takes its host id at once.
    const DiscoverySearch *search = &group.at(0);
    group.setEntries({ second });
    QCOMPARE(&group.at(0), search);
    QCOMPARE(group.take(replyTo(first, "AA:02", "10.77.0.6"), "10.77.0.6"), DeviceList::Refused);
    QCOMPARE(group.take(replyTo(second, "AA:02", "10.77.1.6"), "10.77.1.6"), DeviceList::Listed);
}

void TestSearchGroup::rowsKeepTheirAddressUntilTheListEmpties()
{
    SearchGroup group({ first, second });
    QCOMPARE(group.take(replyTo(second, "AA:01", "10.77.1.5"), "10.77.1.5", 1), DeviceList::Listed);
    // The operator chooses one card after the search: the rows shown still
    // came from the other.
    group.setEntries({ first });
    QCOMPARE(group.size(), 1);
    QCOMPARE(group.list().size(), 1);
    QVERIFY(group.listsSeveral());
    QCOMPARE(group.listedOn(0).address, second.address);
    // Its search is gone; the row keeps its own sender, and no other search's.
    QCOMPARE(group.foundAt(0).sender, QStringLiteral("10.77.1.5"));

    group.clearList();
    QVERIFY(!group.listsSeveral());
    QCOMPARE(&group.at(0).list(), &group.list());
    QCOMPARE(group.take(replyTo(first, "AA:02", "10.77.0.6"), "10.77.0.6"), DeviceList::Listed);
    QCOMPARE(group.listedOn(0).address, first.address);
}

void TestSearchGroup::oneCycleEndOverAllAddresses()
{
    SearchGroup group({ first, second });
    QSignalSpy ended(&group, &SearchGroup::cycleEnded);
    group.startCycle(300);
    QVERIFY(group.isRunning());
    QVERIFY(group.at(0).isRunning() && group.at(1).isRunning());
    QVERIFY(ended.wait(2000));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!group.isRunning());
    // Nothing left unbound: no request went out.
    QCOMPARE(group.at(0).requestsSent() + group.at(1).requestsSent(), 0);

    // Started again while running: the running cycle ends first, once, and
    // the list it leaves is told before it empties, so that a table over it
    // can let its rows go while they still read records.
    group.startCycle(5000);
    QCOMPARE(group.take(replyTo(second, "AA:01", "10.77.1.5"), "10.77.1.5", 1), DeviceList::Listed);
    QList<int> sizesWhenTold;
    connect(&group, &SearchGroup::listAboutToBeCleared, this,
            [&] { sizesWhenTold << group.list().size(); });
    group.startCycle(300);
    QCOMPARE(ended.size(), 2);
    QVERIFY(group.list().isEmpty());
    QCOMPARE(sizesWhenTold, QList<int> { 1 });
    QVERIFY(group.isRunning());
    group.endCycle();
    QCOMPARE(ended.size(), 3);
    group.endCycle();
    QCOMPARE(ended.size(), 3);
    // The ended cycle's timers are spent on nothing.
    QTest::qWait(500);
    QCOMPARE(ended.size(), 3);
}

void TestSearchGroup::aWatchKeepsTheListOnEveryAddress_data()
{
    QTest::addColumn<bool>("both");
    QTest::newRow("one address") << false;
    QTest::newRow("two addresses") << true;
}

// A watch's cycles keep what was listed and tell who answered each; a
// changed device takes its old row, on its address's own list too, so that
// its old values are listed again when it goes back to them.
void TestSearchGroup::aWatchKeepsTheListOnEveryAddress()
{
    QFETCH(bool, both);
    SearchGroup group(both ? QList<InterfaceSelection::Entry> { first, second }
                           : QList<InterfaceSelection::Entry> { first });
    group.setKeepsList(true);
    const int last = both ? 1 : 0;
    const InterfaceSelection::Entry &lastEntry = both ? second : first;
    group.startCycle();
    group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0);
    group.take(replyTo(lastEntry, "AA:02", "10.77.1.5"), "10.77.1.5", last);
    group.endCycle();
    QCOMPARE(group.answered().size(), 2);

    group.startCycle();
    QCOMPARE(macs(group.list()), QStringList({ "AA:01", "AA:02" }));
    QVERIFY(group.answered().isEmpty());
    // AA:02 answers with another address: listed anew, then moved onto its row.
    QCOMPARE(group.take(replyTo(lastEntry, "AA:02", "10.77.1.6"), "10.77.1.6", last),
             DeviceList::Listed);
    group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0);
    QCOMPARE(group.answered().size(), 2);
    group.moveOnto(2, 1);
    QCOMPARE(macs(group.list()), QStringList({ "AA:01", "AA:02" }));
    QCOMPARE(group.list().records().at(1).devaddr, QStringLiteral("10.77.1.6"));
    QCOMPARE(group.foundAt(1).interfaceAddress, lastEntry.address);
    QCOMPARE(group.foundAt(1).sender, QStringLiteral("10.77.1.6"));
    QCOMPARE(group.at(last).list().size(), both ? 1 : 2);
    group.endCycle();

    // Back to its old address: a change again, not a duplicate of a row gone.
    group.startCycle();
    QCOMPARE(group.take(replyTo(lastEntry, "AA:02", "10.77.1.5"), "10.77.1.5", last),
             DeviceList::Listed);
    QCOMPARE(group.list().size(), 3);
    group.setKeepsList(false);
    group.startCycle();
    QVERIFY(group.list().isEmpty());
}

void TestSearchGroup::noticesNameTheirAddress_data()
{
    QTest::addColumn<bool>("several");
    QTest::newRow("one address") << false;
    QTest::newRow("two addresses") << true;
}

void TestSearchGroup::noticesNameTheirAddress()
{
    QFETCH(bool, several);
    SearchGroup group(several ? QList<InterfaceSelection::Entry> { first, second }
                              : QList<InterfaceSelection::Entry> { second });
    group.setListLimit(1);
    QSignalSpy full(&group, &SearchGroup::listFull);
    const int card = several ? 1 : 0;
    QCOMPARE(group.take(replyTo(second, "AA:01", "10.77.1.5"), "10.77.1.5", card),
             DeviceList::Listed);
    QCOMPARE(group.take(replyTo(second, "AA:02", "10.77.1.6"), "10.77.1.6", card),
             DeviceList::Unlisted);
    QCOMPARE(full.size(), 1);
    // The bound is each address's: the other card still lists.
    if (several)
        QCOMPARE(group.take(replyTo(first, "AA:02", "10.77.0.6"), "10.77.0.6", 0),
                 DeviceList::Listed);
    QCOMPARE(group.listFullNotice(),
             several ? QStringLiteral("On 10.77.1.1: ") + SearchNotices::listFull(1)
                     : SearchNotices::listFull(1));
    QVERIFY(group.lostNotice().isEmpty());
    group.clearList();
    QVERIFY(group.listFullNotice().isEmpty());
}

void TestSearchGroup::aCardsAddressesListADeviceOnce_data()
{
    QTest::addColumn<bool>("keepsList");
    QTest::newRow("one search") << false;
    QTest::newRow("a watch") << true;
}

void TestSearchGroup::aCardsAddressesListADeviceOnce()
{
    QFETCH(bool, keepsList);
    SearchGroup group({ first, second, firstAgain, firstElsewhere });
    group.setKeepsList(keepsList);
    group.startCycle();
    QCOMPARE(group.cardOf(2), 0);
    QCOMPARE(group.cardOf(3), 0);
    QCOMPARE(group.cardOf(1), 1);
    QCOMPARE(group.cardSize(3), 3);
    // A group reply reaches every address of the card; a direct one only the
    // address that asked, which may be any of them.
    for (int index : { 0, 2, 3 })
        group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", index);
    QCOMPARE(group.take(replyTo(first, "AA:02", "10.77.0.6"), "10.77.0.6", 3), DeviceList::Listed);
    QCOMPARE(group.take(replyTo(first, "AA:02", "10.77.0.6"), "10.77.0.6", 2),
             DeviceList::Duplicate);
    // Another card is another card.
    QCOMPARE(group.take(replyTo(second, "AA:01", "10.77.0.5"), "10.77.0.5", 1), DeviceList::Listed);
    QCOMPARE(macs(group.list()), QStringList({ "AA:01", "AA:02", "AA:01" }));
    QCOMPARE(group.foundOnCard(0).size(), 2);
    QCOMPARE(group.foundOnCard(1).size(), 1);
    if (keepsList) {
        QStringList answered;
        for (const FoundDevice &found : group.answered())
            answered << found.device.devmac + '@' + found.interfaceAddress;
        QCOMPARE(answered,
                 QStringList({ "AA:01@10.77.0.1", "AA:01@10.77.1.1", "AA:02@10.77.0.1" }));
    }
    // The card's bound is one list's: told once, not for each address.
    group.setListLimit(2);
    QCOMPARE(group.take(replyTo(first, "AA:03", "10.77.0.7"), "10.77.0.7", 2),
             DeviceList::Unlisted);
    QCOMPARE(group.listFullNotice().count(SearchNotices::listFull(2)), 1);

    // A card heard on any of its addresses did not search in vain.
    SearchGroup card({ first, firstAgain });
    card.startCycle();
    QVERIFY(card.cardListedNothing(0));
    card.take(replyTo(first, "AA:05", "10.77.0.8"), "10.77.0.8", 1);
    QVERIFY(EmptySearch::isEmpty(card.at(0).tally()));
    QVERIFY(!card.cardListedNothing(0));
}

void TestSearchGroup::aCardsFiguresCountItsListOnce()
{
    SearchGroup group({ first, second, firstAgain });
    group.startCycle();
    // Heard on both of tool0's addresses: one list, so one listing and
    // one duplicate, whichever address took them.
    group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0);
    group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 2);
    group.take(replyTo(second, "AA:02", "10.77.1.5"), "10.77.1.5", 1);
    group.take(replyTo(second, "AA:02", "10.77.1.5"), "10.77.1.5", 1);
    group.setListLimit(1);
    group.take(replyTo(first, "AA:03", "10.77.0.6"), "10.77.0.6", 2);
    QCOMPARE(group.listCountersOf(0).duplicates, 1u);
    QCOMPARE(group.listCountersOf(0).unlisted, 1u);
    QCOMPARE(group.listCountersOf(1).duplicates, 1u);
    QCOMPARE(group.listCountersOf(2).duplicates, 0u);
    QCOMPARE(group.listCountersOf(2).unlisted, 0u);
    QVERIFY(group.listFullNoticeOf(2).isEmpty());
    QCOMPARE(group.listFullNoticeOf(0), SearchNotices::listFull(1));

    // The report's figures add up to what the lists counted, each address
    // told, none yet opened.
    const HandoverReport::Input input = HandoverReport::inputOf(group, group.listed());
    QCOMPARE(input.searches.size(), 3);
    quint64 duplicates = 0;
    quint64 unlisted = 0;
    for (const HandoverReport::Search &search : input.searches) {
        duplicates += search.duplicates;
        unlisted += search.unlisted;
    }
    QCOMPARE(duplicates, 2u);
    QCOMPARE(unlisted, 1u);
    QCOMPARE(input.searches.at(2).interfaceAddress, firstAgain.address);
    QCOMPARE(input.devices.size(), 2);
    QVERIFY(!input.hasSite);
    QVERIFY(!input.toolVersion.isEmpty());
}

void TestSearchGroup::aCardIsNamedByTheAddressOfTheDevicesSubnet()
{
    SearchGroup group({ first, second, firstAgain, firstElsewhere });
    // Heard on the card's first address, in the subnet of its third one.
    group.take(replyTo(first, "AA:01", "10.88.0.4"), "10.88.0.4", 0);
    // Heard on its second address, in the subnet of its first: named by the
    // first, whichever address heard it.
    group.take(replyTo(first, "AA:02", "10.77.0.6"), "10.77.0.6", 2);
    // In no subnet of the card: named by its first address.
    group.take(replyTo(first, "AA:03", "10.99.0.1"), "10.99.0.1", 3);
    QCOMPARE(group.listedOn(0).address, firstElsewhere.address);
    QCOMPARE(group.listedOn(1).address, first.address);
    QCOMPARE(group.listedOn(2).address, first.address);
    QCOMPARE(group.listedOnCardOf(0), 3);
    QStringList conflicts;
    const QList<FoundDevice> found = group.foundOnCard(0, &conflicts);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).interfaceAddress, firstElsewhere.address);
    QCOMPARE(found.at(1).interfaceAddress, first.address);
    // Only the device outside every subnet of the card lies outside.
    QCOMPARE(found.at(0).warnings.filter("outside the subnet").size(), 0);
    QCOMPARE(found.at(1).warnings.filter("outside the subnet").size(), 0);
    QCOMPARE(found.at(2).warnings.filter("outside the subnet").size(), 1);
    // Another grouping of the same number of addresses: lists made anew.
    group.setEntries({ first,
                       second,
                       firstAgain,
                       { "10.99.0.2", "tool9", "0A0000000009", QHostAddress("255.255.255.0") } });
    QCOMPARE(group.cardOf(3), 3);
    group.clearList();
    QCOMPARE(group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 2), DeviceList::Listed);
    QCOMPARE(group.take(replyTo(first, "AA:01", "10.77.0.5"), "10.77.0.5", 0),
             DeviceList::Duplicate);
}

void TestSearchGroup::aCardJudgesEachAddressByItsOwnNetmask()
{
    // tool0's second address has a wider subnet than its first: a device
    // in it lies on the card, not outside it.
    const InterfaceSelection::Entry wide { "10.88.0.1", "tool0", "0A0000000001",
                                           QHostAddress("255.255.0.0") };
    SearchGroup group({ first, second, wide });
    group.take(replyTo(first, "AA:01", "10.88.5.5"), "10.88.5.5", 0);
    group.take(replyTo(first, "AA:02", "10.99.0.1"), "10.99.0.1", 2);
    QCOMPARE(group.listedOn(0).address, wide.address);
    QCOMPARE(group.listedOn(1).address, first.address);
    const QList<FoundDevice> found = group.foundOnCard(0);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).interfaceAddress, wide.address);
    QVERIFY2(found.at(0).warnings.isEmpty(), qPrintable(found.at(0).warnings.join('\n')));
    QCOMPARE(found.at(1).warnings.filter("outside the subnet 10.77.0.0/24").size(), 1);
    // The card's own warnings and hints, as the command line tells them:
    // only the device outside both subnets, with a hint for its subnet.
    const DeviceWarnings::NetmaskOf netmasks = group.netmasksOfCard(0);
    QStringList told;
    for (const DeviceWarnings::Group &cause : DeviceWarnings::ownByCause(found, netmasks))
        told << cause.text;
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.constFirst().contains("10.99.0.1"), qPrintable(told.join('\n')));
    const QStringList hints = SubnetFix::hints(found, netmasks, "tool0", -1,
                                               SubnetFix::System::Linux);
    QCOMPARE(hints.size(), 1);
    QVERIFY2(hints.constFirst().contains("10.99.0."), qPrintable(hints.join('\n')));
}

QTEST_MAIN(TestSearchGroup)
#include "tst_searchgroup.moc"
