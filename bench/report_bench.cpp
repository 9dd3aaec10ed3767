// SPDX-License-Identifier: MIT
// The handover report of large lists: the time to make it and its size, for
// a site as it is (short names, most devices on one firmware, some placed,
// a comparison with the last visit) and for a list whose every text is at
// its longest of the characters that grow most when made safe. Prints
// figures; no network. With --sample FILE it writes the report of a small
// site instead, as a customer receives it, for the pictures in docs/.
#include "devicerecords.h"
#include "core/list/devicewarnings.h"
#include "core/report/handoverreport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

const char *const rooms[] = { "Ballroom", "Lobby",      "Boardroom 1", "Boardroom 2",
                              "Bar",      "Restaurant", "Gym",         "Spa" };

FoundDevice siteDevice(int i, bool receiver, const QString &version)
{
    const QString mac = DeviceRecords::numberedMac(receiver ? QStringLiteral("AA:BB:01")
                                                            : QStringLiteral("AA:BB:00"),
                                                   quint32(i))
                            .toUpper();
    const QString room = QLatin1String(rooms[i % 8]);
    DEVICEINFO d = DeviceRecords::device(
        mac, QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1),
        QStringLiteral("%1 %2 %3")
            .arg(room, receiver ? QStringLiteral("RX") : QStringLiteral("TX"))
            .arg(i + 1));
    d.devtype = receiver ? QStringLiteral("decoder") : QStringLiteral("encoder");
    d.typeName = receiver ? QStringLiteral("TVX100R(RX)") : QStringLiteral("TVX100T(TX)");
    d.version = version;
    d.devnetmask = QStringLiteral("255.255.0.0");
    FoundDevice found = DeviceRecords::found(d, QStringLiteral("10.0.0.250"));
    found.sender = d.devaddr;
    return found;
}

// Builds two visits at once: site.expected is the earlier list and input.devices the present one.
// With 60 devices, number 31 has a new address, number 59 is missing and number 65 is new, so both
// lists hold 60. With 0 the loop is skipped and just the added device is left, which worstInput()
// builds on.
HandoverReport::Input siteInput(int devices)
{
    HandoverReport::Input input;
    input.hasSite = true;
    input.siteFileName = QStringLiteral("aurora-conference.site.json");
    input.site.details = { QStringLiteral("Hotel Aurora, conference wing"),
                           QStringLiteral("Aurora Hotels Ltd"),
                           QStringLiteral("1 Quay Street, Harbourside"),
                           QStringLiteral("Dana Reyes, facilities, +44 20 7946 0000"),
                           QStringLiteral("Racks A and B are in the AV room behind the ballroom; "
                                          "the key is at reception.") };
    input.madeAt = QDateTime(QDate(2027, 1, 4), QTime(16, 40), Qt::OffsetFromUTC, 3600);
    input.hostName = QStringLiteral("commissioning-laptop");
    input.toolVersion = QStringLiteral("1.4.0");
    HandoverReport::Search search;
    search.interfaceAddress = QStringLiteral("10.0.0.250");
    search.interfaceName = QStringLiteral("enp0s31f6");
    search.netmask = QHostAddress(QStringLiteral("255.255.0.0"));
    search.requests = 4;
    search.refused = 3;
    search.systemDropsCounted = true;
    // The key must equal the typeName that siteDevice() gives transmitters. Number 27 is a
    // transmitter (27 % 3 is 0) on V1.2.1 (27 % 20 is 7), so it falls behind this target.
    input.site.targets.insert(QStringLiteral("TVX100T(TX)"), QStringLiteral("V1.5.22"));
    for (int i = 0; i < devices; ++i) {
        const bool receiver = i % 3 != 0;
        // One in twenty behind; the transmitters judged by the site's target.
        const QString version = i % 20 == 7 ? QStringLiteral("V1.2.1") : QStringLiteral("V1.5.22");
        FoundDevice found = siteDevice(i, receiver, version);
        if (i % 2 == 0) {
            SiteFile::Place place {
                QLatin1String(rooms[i % 8]),
                QStringLiteral("rack %1%2").arg(QChar('A' + i % 2)).arg(i % 6 + 1),
                i % 4 == 0 ? QStringLiteral("behind the display") : QString()
            };
            input.site.setPlace(found.device, place);
        }
        // Appended before the address changes below, so the expected entry keeps the old address
        // for the comparison to find.
        input.site.expected << found;
        // One device has moved: of 60 it is number 31, now at 10.78.0.33. The sender moves along,
        // so record and sender still agree.
        if (i == devices / 2 + 1) {
            found.device.devaddr = QStringLiteral("10.78.0.%1").arg(i % 200 + 2);
            found.sender = found.device.devaddr;
        }
        if (i == devices - 1)
            continue; // missing on this visit
        input.devices << found;
    }
    // Numbered past the loop's range, so its MAC cannot match an expected device.
    FoundDevice added = siteDevice(devices + 5, true, QStringLiteral("V1.5.22"));
    input.devices << added;
    // The counts add up: 1000 listed devices give 4003 datagrams, which are 1000 first replies,
    // 3000 duplicates and the 3 refused. They need the finished device list, and must be set
    // before search is appended.
    search.datagrams = quint64(input.devices.size()) * 4 + 3;
    search.duplicates = quint64(input.devices.size()) * 3;
    input.searches << search;
    DeviceWarnings::annotate(input.devices, search.netmask);
    input.devices = input.site.placed(input.devices);
    input.comparison = DeviceComparison::compareAll(input.site.expected, input.devices, false);
    return input;
}

// Takes the heading and search from siteInput(0), along with its one added device, so the list is
// one longer than asked: 1000 gives 1001. The comparison is made again because the first one knew
// only that device; with nothing expected, none of these has an earlier record.
HandoverReport::Input worstInput(int devices)
{
    HandoverReport::Input input = siteInput(0);
    // U+202E, the right-to-left override, is one QChar but already three bytes in UTF-8.
    const QString worst = QString(QChar(0x202e)).repeated(SiteFile::maxPlaceLength);
    for (int i = 0; i < devices; ++i) {
        FoundDevice found = siteDevice(i, i % 2, worst);
        found.device.alias = found.device.typeName = worst;
        found.location = worst + worst;
        found.note = worst;
        found.warnings << worst << worst;
        found.conflicts << worst;
        input.devices << found;
    }
    input.comparison = DeviceComparison::compareAll(input.site.expected, input.devices, false);
    return input;
}

// Keeps the fastest of three rounds, since other load on the machine can only lengthen one. The
// size comes from the last round.
void measure(const char *what, const HandoverReport::Input &input)
{
    double best = 1e300;
    qsizetype bytes = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        bytes = HandoverReport::html(input).size();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%-34s %6lld devices: %8.1f ms, %10lld bytes (%6.0f bytes a device)\n", what,
                static_cast<long long>(input.devices.size()), best, static_cast<long long>(bytes),
                double(bytes) / qMax<qsizetype>(1, input.devices.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own name is at index 0 and a missing option gives -1, so only a positive index
    // counts. A --sample without a file name after it falls through to the measurements.
    const int sample = int(arguments.indexOf(QStringLiteral("--sample")));
    if (sample > 0 && sample + 1 < arguments.size()) {
        QFile file(arguments.at(sample + 1));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(HandoverReport::html(siteInput(60))) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        return 0;
    }
    // The input is built before measure() is entered, so its cost stays out of the times.
    for (const int devices : { 1000, 10000 })
        measure("a site as it is", siteInput(devices));
    for (const int devices : { 1000, 10000 })
        measure("every text at its worst", worstInput(devices));
    return 0;
}
