// SPDX-License-Identifier: MIT
// The window's report as PDF for large lists: the time Qt's rich text takes
// to lay the page out and write it, the pages and the size, for a site's
// devices with short names, half of them placed. Then the same written as
// the window's Save as PDF writes it, in a thread of its own, with the
// longest the window's event loop waited meanwhile (a timer's ticks: what
// the operator sees as a freeze). The print preview still lays it out where
// the window draws. Prints figures; no network.
#include "devicerecords.h"
#include "reportwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

HandoverReport::Input siteOf(int devices)
{
    HandoverReport::Input input;
    input.hasSite = true;
    input.site.details.name = QStringLiteral("Conference centre");
    input.madeAt = QDateTime::currentDateTime();
    input.hostName = QStringLiteral("laptop");
    input.toolVersion = QStringLiteral("1.0");
    for (int i = 0; i < devices; ++i) {
        DEVICEINFO d = DeviceRecords::device(
            DeviceRecords::numberedMac(QStringLiteral("AA:BB:00"), quint32(i)),
            QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1),
            QStringLiteral("Hall %1 TX %2").arg(i % 12).arg(i + 1));
        d.version = i % 20 == 3 ? QStringLiteral("V1.2.1") : QStringLiteral("V1.5.22");
        FoundDevice found = DeviceRecords::found(d, QStringLiteral("10.0.0.250"));
        if (i % 2 == 0)
            input.site.setPlace(d,
                                { QStringLiteral("Hall %1").arg(i % 12),
                                  QStringLiteral("rack %1").arg(i % 7), QString() });
        input.devices << found;
    }
    input.devices = input.site.placed(input.devices);
    return input;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    for (const int devices : { 100, 1000, 10000 }) {
        const HandoverReport::Input input = siteOf(devices);
        const QByteArray html = HandoverReport::html(input);
        QElapsedTimer timer;
        timer.start();
        const QByteArray pdf = ReportWriter::pdf(html, QPageSize(QPageSize::A4));
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("%6d devices: HTML %9lld bytes, PDF %9lld bytes (%5.0f a device) in %9.1f ms\n",
                    devices, static_cast<long long>(html.size()),
                    static_cast<long long>(pdf.size()), double(pdf.size()) / devices, ms);
        std::fflush(stdout);

        QElapsedTimer aside;
        QElapsedTimer sinceTick;
        qint64 longestWait = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longestWait = qMax(longestWait, sinceTick.restart()); });
        FileError error;
        aside.start();
        sinceTick.start();
        tick.start(10);
        const bool written = ReportWriter::writeAside(nullptr,
                                                      dir.filePath(QStringLiteral("report.pdf")),
                                                      ReportWriter::Form::Pdf, input, &error);
        tick.stop();
        longestWait = qMax(longestWait, sinceTick.elapsed());
        std::printf("%6d devices: Save as PDF %s in %9.1f ms, the window waited at most %lld ms\n",
                    devices, written ? "written" : "FAILED", aside.nsecsElapsed() / 1e6,
                    static_cast<long long>(longestWait));
        std::fflush(stdout);
    }
    return 0;
}
