// SPDX-License-Identifier: MIT
// The metrics file of a watch that follows N devices: how many series and
// bytes it holds, and how long making its text and writing it take (the
// median of several runs), for devices with ordinary fields and for devices
// whose every field of their own is as long and as costly to write as a
// label may be.
#include "core/list/devicetracker.h"
#include "core/metrics/metricsfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int runs = 5;

FoundDevice device(int i, bool costly)
{
    static const char *chips[] = { "lq7100a_16m", "lq8200a_32m", "lq8200awx_32m" };
    FoundDevice found;
    DEVICEINFO &d = found.device;
    d.id = (i * 7919) % 100000;
    d.chip = QLatin1String(chips[i % 3]);
    d.devtype = QLatin1String(i % 3 == 1 ? "decoder" : "encoder");
    d.devmac = QString::asprintf("02:00:00:%02X:%02X:%02X", i >> 16 & 255, i >> 8 & 255, i & 255);
    d.devaddr = QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
    d.alias = QStringLiteral("Room %1 display").arg(i % 977);
    d.version = QStringLiteral("V1.%1.%2").arg(i % 7).arg(i % 31);
    if (costly) {
        // Three bytes of UTF-8 a character, past the bound, after what keeps them apart.
        const QString filler(2 * MetricsFile::maxLabelLength, QChar(0x4f1a));
        d.devmac += filler;
        d.alias = d.devmac + d.alias;
        d.devaddr += filler;
        d.version += filler;
    }
    found.interfaceAddress = QStringLiteral("10.77.0.1");
    return found;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = { 1000, 10000, DeviceList::defaultLimit };
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("talvorn-discovery.prom"));

    std::printf("%-8s %-8s %8s %12s %10s %9s %10s\n", "devices", "fields", "series", "bytes",
                "bytes/dev", "text ms", "write ms");
    for (const int count : counts) {
        for (const bool costly : { false, true }) {
            QList<FoundDevice> found;
            for (int i = 0; i < count; ++i)
                found << device(i, costly);
            DeviceTracker tracker(3);
            tracker.update(found);
            MetricsFile metrics(path);
            MetricsFile::Search search;
            search.interfaceAddress = QStringLiteral("10.77.0.1");
            search.succeeded = true;
            metrics.cycleEnded({ search }, {}, QDateTime::currentMSecsSinceEpoch());

            std::vector<double> textMs;
            std::vector<double> writeMs;
            QByteArray text;
            for (int run = 0; run < runs; ++run) {
                QElapsedTimer timer;
                timer.start();
                text = metrics.text(tracker);
                textMs.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                QString error;
                if (!MetricsFile::writeAtomically(path, text, &error)) {
                    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                                 qPrintable(error));
                    return 1;
                }
                writeMs.push_back(timer.nsecsElapsed() / 1e6);
            }
            int series = 0;
            for (const QByteArray &line : text.split('\n'))
                series += !line.isEmpty() && !line.startsWith('#');
            std::printf("%-8d %-8s %8d %12lld %10lld %9.1f %10.1f\n", count,
                        costly ? "longest" : "ordinary", series, qint64(text.size()),
                        qint64(text.size()) / qMax(count, 1), median(textMs), median(writeMs));
        }
    }
    return 0;
}
