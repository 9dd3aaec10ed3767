// SPDX-License-Identifier: MIT
// The warning pass of the command line over devices behind one relay (a
// multicast proxy or NAT between the computer and the devices, so that
// every reply comes from one address that none of them reports, and every
// device lies outside the interface's subnet), and over lists where every
// device has a cause of its own: each device's warnings, then the lines for
// standard error grouped by cause. Prints times and line counts; no network.
#include "devicerecords.h"
#include "core/output/deviceoutput.h"
#include "core/list/devicewarnings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

const QHostAddress netmask(QStringLiteral("255.255.255.0"));

struct Pass
{
    double annotateMs = 1e300;
    double groupMs = 1e300;
    qsizetype perDevice = 0; // lines when each warning was told for its device
    QStringList lines;
};

// Best of rounds: annotate() as DiscoverySearch::found() does, then the
// grouped lines as the command line prints them.
Pass measure(const QList<FoundDevice> &found, int rounds)
{
    Pass pass;
    for (int r = 0; r < rounds; ++r) {
        QList<FoundDevice> copy = found;
        QElapsedTimer timer;
        timer.start();
        const QStringList conflicts = DeviceWarnings::annotate(copy, netmask);
        pass.annotateMs = std::min(pass.annotateMs, timer.nsecsElapsed() / 1e6);
        timer.restart();
        pass.lines = DeviceOutput::warningLines(copy, DeviceWarnings::byCause(copy, netmask));
        pass.groupMs = std::min(pass.groupMs, timer.nsecsElapsed() / 1e6);
        pass.perDevice = conflicts.size();
        for (const FoundDevice &f : std::as_const(copy))
            pass.perDevice += f.warnings.size();
    }
    return pass;
}

void report(const char *what, const QList<FoundDevice> &found, bool print)
{
    const Pass pass = measure(found, 5);
    std::printf("%-44s %6lld devices: annotate %7.2f ms, group %7.2f ms; %6lld lines per device "
                "before, %lld now\n",
                what, static_cast<long long>(found.size()), pass.annotateMs, pass.groupMs,
                static_cast<long long>(pass.perDevice), static_cast<long long>(pass.lines.size()));
    if (print) {
        for (const QString &line : pass.lines)
            std::printf("    %s\n", qPrintable(line));
    }
}

// count devices in the interface's subnet, each answering from an address
// of its own that is not the one it reports, and sharing that reported
// address with one other device.
QList<FoundDevice> everyCauseItsOwn(int count)
{
    QList<FoundDevice> list;
    for (int i = 0; i < count; ++i) {
        const QString mac = DeviceRecords::numberedMac(QStringLiteral("AA:CC:00:00"), quint32(i));
        FoundDevice f = DeviceRecords::found(
            DeviceRecords::device(mac, QStringLiteral("10.0.0.%1").arg(i / 2 % 250 + 3)));
        f.sender = QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        list << f;
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    report("behind one relay", DeviceRecords::behindOneRelay(2000), true);
    report("behind one relay", DeviceRecords::behindOneRelay(20000), false);
    report("behind one relay", DeviceRecords::behindOneRelay(50000), false);
    report("each its own sender, addresses shared twice", everyCauseItsOwn(500), true);
    report("each its own sender, addresses shared twice", everyCauseItsOwn(2000), false);
    return 0;
}
