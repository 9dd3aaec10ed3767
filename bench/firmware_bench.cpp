// SPDX-License-Identifier: MIT
// Firmware at a glance over a whole list (FirmwareSummary::of(), as the
// command line, the report and each metrics write make it), for lists whose
// versions are laid out to move the lead on every device: two versions in
// turn, so that each device ties or breaks the tie. Beside them a list on
// one version and one where every device runs a version of its own. Prints
// the best time of a few rounds and the devices marked; no network.
#include "devicerecords.h"
#include "core/list/firmwaresummary.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QList<FoundDevice> fleet(int count, const std::function<QString(int)> &version)
{
    QList<FoundDevice> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        DEVICEINFO d = DeviceRecords::device(
            DeviceRecords::numberedMac(QStringLiteral("AA:DD:00"), quint32(i)),
            DeviceRecords::numberedAddress(QStringLiteral("10"), quint32(i)));
        d.devtype = QStringLiteral("encoder");
        d.version = version(i);
        list << DeviceRecords::found(d);
    }
    return list;
}

void report(const char *what, const QList<FoundDevice> &found)
{
    double best = 1e300;
    int drifting = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const FirmwareSummary summary = FirmwareSummary::of(found);
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        drifting = summary.drifting();
    }
    std::printf("%-34s %6lld devices: %9.2f ms, %6d marked\n", what,
                static_cast<long long>(found.size()), best, drifting);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int count : { 1000, 5000, 20000, 50000 }) {
        report("one version", fleet(count, [](int) { return QStringLiteral("V1.0"); }));
        report("two versions in turn", fleet(count, [](int i) {
                   return i % 2 ? QStringLiteral("B") : QStringLiteral("A");
               }));
        report("a version each", fleet(count, [](int i) { return QStringLiteral("V%1").arg(i); }));
    }
    return 0;
}
