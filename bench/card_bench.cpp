// SPDX-License-Identifier: MIT
// One card with many addresses and a full list of devices outside every
// one of its subnets (the worst case: each device is compared with every
// address of the card): the time to name every row by its card address,
// to make the card's devices with their warnings as the command line does
// each search, and to group its own warnings. Prints times; no network.
#include "devicerecords.h"
#include "replyfactory.h"
#include "core/list/devicewarnings.h"
#include "core/search/searchgroup.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

void measure(int addresses, int devices)
{
    QList<InterfaceSelection::Entry> entries;
    for (int i = 0; i < addresses; ++i)
        entries << InterfaceSelection::Entry {
            QStringLiteral("10.%1.%2.1").arg(100 + i / 250).arg(i % 250), QStringLiteral("tool0"),
            QStringLiteral("0A0000000001"), QHostAddress(QStringLiteral("255.255.255.0"))
        };
    SearchGroup group(entries);
    group.setListLimit(devices);
    group.startCycle();
    for (int i = 0; i < devices; ++i) {
        const QString mac = DeviceRecords::numberedMac(QStringLiteral("AA:BB"), quint32(i));
        const QString address = DeviceRecords::numberedAddress(QStringLiteral("10.78"), quint32(i));
        group.take(ReplyFactory::datagram(entries.constFirst().hostId,
                                          ReplyFactory::device(i, mac, address)),
                   address, 0);
    }
    QElapsedTimer timer;
    timer.start();
    qsizetype named = 0;
    for (int row = 0; row < group.list().size(); ++row)
        named += group.listedOn(row).address.size();
    const double listedOnMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QList<FoundDevice> found = group.foundOnCard(0);
    const double foundMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    const QList<DeviceWarnings::Group> groups = DeviceWarnings::ownByCause(found,
                                                                           group.netmasksOfCard(0));
    const double groupMs = timer.nsecsElapsed() / 1e6;
    std::printf(
        "%5d addresses, %6lld devices: listedOn of every row %8.1f ms, foundOnCard %8.1f ms, "
        "own warnings by cause %7.1f ms (%lld groups)\n",
        addresses, static_cast<long long>(found.size()), listedOnMs, foundMs, groupMs,
        static_cast<long long>(groups.size()));
    (void)named;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    for (int addresses : { 1, 37, 1000 })
        measure(addresses, 50000);
    return 0;
}
