// SPDX-License-Identifier: MIT
// What marking the devices that need attention costs as a list grows: N
// devices (default 10,000) handed to a shown window (offscreen), a share of
// them on a shared address, a shared MAC or behind a relay, timed per tenth
// of the list, against the same list with no problem in it; then the
// core's index alone per device, against the whole list's warnings made
// again for every device (what keeping them fresh would cost without it);
// then a tooltip, the bar's summary and showing only those at full size.
#include "application.h"
#include "core/list/devicewarnings.h"
#include "core/list/warningindex.h"
#include "replyfactory.h"
#include "widget.h"
#include "benchlib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace {

QString addressOf(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255);
}

QString macOf(int i)
{
    return QString::asprintf("02:00:00:%02X:%02X:%02X", i >> 16 & 255, i >> 8 & 255, i & 255);
}

// Device i of a site with problems (problems) or without: every tenth
// shares its address with the one before, every twentieth its MAC, every
// tenth (offset by five) answers through a relay; the rest are handed in
// with no sender, so that only what they share is judged.
FoundDevice siteDevice(int i, bool problems)
{
    FoundDevice f;
    int addressIndex = i;
    int macIndex = i;
    if (problems && i % 10 == 1)
        addressIndex = i - 1;
    if (problems && i % 20 == 3)
        macIndex = i - 1;
    f.device.id = i;
    f.device.devaddr = addressOf(addressIndex);
    f.device.devmac = macOf(macIndex);
    f.device.alias = QStringLiteral("Room %1").arg(i % 977);
    f.device.devnetmask = QStringLiteral("255.255.255.0");
    if (problems && i % 10 == 5)
        f.sender = QStringLiteral("10.250.0.1");
    return f;
}

QByteArray reply(const QString &hostId, const FoundDevice &f)
{
    QJsonObject device = ReplyFactory::device(f.device.id, f.device.devmac, f.device.devaddr);
    device.insert(QStringLiteral("alias"), f.device.alias);
    return ReplyFactory::datagram(hostId, device);
}

struct Run
{
    QVector<double> tenthsUs; // µs per device, in each tenth of the list
    double totalMs = 0;
    int concerned = 0;
};

Run fillWindow(Widget &widget, int count, bool problems)
{
    Run run;
    QVector<QByteArray> datagrams;
    QVector<QString> senders;
    for (int i = 0; i < count; ++i) {
        const FoundDevice f = siteDevice(i, problems);
        datagrams << reply(widget.hostIdentifier(), f);
        senders << f.sender;
    }
    QElapsedTimer total;
    total.start();
    const int tenth = qMax(1, count / 10);
    for (int begin = 0; begin < count; begin += tenth) {
        QElapsedTimer timer;
        timer.start();
        const int end = qMin(count, begin + tenth);
        for (int i = begin; i < end; ++i)
            widget.processReply(datagrams.at(i), senders.at(i));
        QApplication::processEvents();
        run.tenthsUs << double(timer.nsecsElapsed()) / 1000.0 / (end - begin);
    }
    run.totalMs = double(total.nsecsElapsed()) / 1e6;
    run.concerned = widget.attentionCount();
    return run;
}

void print(const char *what, const Run &run, int count)
{
    std::printf("%-28s %6d devices, %5d need attention, %8.1f ms, us/device by tenth:", what, count,
                run.concerned, run.totalMs);
    for (double us : run.tenthsUs)
        std::printf(" %5.1f", us);
    std::printf("\n");
}

template<typename F>
double msOf(F f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchLib::offscreenUnlessAsked();
    QApplication app(argc, argv);
    setUpApplication();
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const QHostAddress netmask(QStringLiteral("255.255.255.0"));

    for (const bool problems : { false, true }) {
        Widget widget;
        widget.show();
        if (!QTest::qWaitForWindowExposed(&widget))
            return 1;
        const Run run = fillWindow(widget, count, problems);
        print(problems ? "window, with problems" : "window, no problem", run, count);
        if (!problems)
            continue;
        const int shared = 1; // the second device on the first shared address
        std::printf("tooltip of a device sharing an address: %.3f ms\n",
                    msOf([&] { widget.problemToolTip(shared); }));
        std::printf("tooltip of a device behind a relay:      %.3f ms\n",
                    msOf([&] { widget.problemToolTip(5); }));
        auto *button = widget.findChild<QPushButton *>(QStringLiteral("attentionBtn"));
        auto *table = widget.findChild<QTableView *>(QStringLiteral("tableWidget"));
        std::printf("show only those:                          %.1f ms\n", msOf([&] {
                        button->click();
                        QApplication::processEvents();
                    }));
        int shown = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            shown += table->isRowHidden(row) ? 0 : 1;
        std::printf("  rows shown:                             %d\n", shown);
        std::printf("show all again:                           %.1f ms\n", msOf([&] {
                        button->click();
                        QApplication::processEvents();
                    }));
    }

    // The core's index alone, and the whole list's warnings made again.
    QList<FoundDevice> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list << siteDevice(i, true);
    WarningIndex index;
    const double indexMs = msOf([&] {
        for (const FoundDevice &f : list)
            index.append(f, netmask);
    });
    std::printf("index, %d devices appended:   %8.2f ms, %.2f us/device, %d need attention\n",
                count, indexMs, indexMs * 1000.0 / count, index.concerned());
    QList<FoundDevice> whole = list;
    const double annotateMs = msOf([&] { DeviceWarnings::annotate(whole, netmask); });
    std::printf("whole list's warnings, once:  %8.2f ms: made again for every device, "
                "about %.0f s in all\n",
                annotateMs, annotateMs * count / 2 / 1000.0);
    return 0;
}
