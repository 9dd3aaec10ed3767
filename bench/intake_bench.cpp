// SPDX-License-Identifier: MIT
// Feeds N synthetic replies through the real intake of a shown window and
// prints how fast they are listed, sorted and cleared; what the check for
// keys repeated after a container costs beside the parse it guards; and how
// fast the intake turns away another operator's replies.
#include "application.h"
#include "core/list/devicesorter.h"
#include "core/protocol/jsonkeys.h"
#include "replyfactory.h"
#include "widget.h"
#include "benchlib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

QByteArray reply(const QString &hostId, int i)
{
    static const char *chips[] = { "lq7100a_16m", "lq8200a_32m", "lq8200awx_32m" };
    // Ids in a scrambled order (7919 and 100000 are coprime, so they stay unique).
    const QJsonObject device = ReplyFactory::device(
        (i * 7919) % 100000,
        QString::asprintf("02:00:00:%02x:%02x:%02x", i >> 16 & 255, i >> 8 & 255, i & 255),
        QStringLiteral("10.%1.%2.%3").arg(i >> 16 & 255).arg(i >> 8 & 255).arg(i & 255),
        QLatin1String(chips[i % 3]), QLatin1String(i % 3 == 1 ? "decoder" : "encoder"));
    return ReplyFactory::datagram(hostId, device);
}

// A reply to another operator's search: valid, about 2 kB, with its host id.
// escaped: its text holds \u escapes, which the screen must resolve.
QByteArray foreignReply(int i, bool escaped)
{
    const QString padding = escaped ? QStringLiteral("\u00e9 ") : QStringLiteral("x");
    QJsonObject device = ReplyFactory::device(i, QStringLiteral("02:00:00:00:00:01"),
                                              QStringLiteral("10.0.0.1"));
    // Escaped, each padding character takes six bytes of text.
    device.insert(QStringLiteral("note"),
                  padding.repeated((escaped ? 1900 * 2 / 7 : 1900) / padding.size()));
    QByteArray text = ReplyFactory::text(ReplyFactory::ack(QStringLiteral("0A0B0C0D0E0F")), device);
    if (escaped)
        text.replace(QStringLiteral("\u00e9").toUtf8(), QByteArray("\\u00e9"));
    return text.toBase64();
}

double msSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

// Microseconds per call of f: the best of a few rounds of calls, each round
// long enough for the timer, so that a busy moment of the machine drops out.
template<typename F>
double usPerCall(F f)
{
    double best = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        timer.start();
        int calls = 0;
        do {
            f();
            ++calls;
        } while (timer.nsecsElapsed() < 5000000);
        const double us = timer.nsecsElapsed() / 1e3 / calls;
        best = round == 0 ? us : std::min(best, us);
    }
    return best;
}

void printKeyScan()
{
    std::printf("\n%8s %10s %10s\n", "keys", "scan us", "parse us");
    for (int keys : { 10, 500, 5000 }) {
        QByteArray json = "{";
        for (int i = 0; i < keys; ++i)
            json += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
        json += '}';
        bool repeats = false;
        const double scanUs = usPerCall(
            [&] { repeats |= JsonKeys::repeatsKeyAfterContainer(json); });
        const double parseUs = usPerCall([&] { QJsonDocument::fromJson(json); });
        if (repeats) {
            std::fprintf(stderr, "distinct keys taken for repeats\n");
            std::exit(1);
        }
        std::printf("%8d %10.1f %10.1f\n", keys, scanUs, parseUs);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    BenchLib::offscreenUnlessAsked();
    QApplication app(argc, argv);
    setUpApplication();

    std::printf("%8s %14s %12s %10s %10s %10s %10s %10s\n", "N", "replies/s", "list ms", "sort ID",
                "sort Type", "sort MAC", "sort IP", "clear ms");
    for (int n : { 1000, 5000, 10000, DeviceList::defaultLimit }) {
        Widget widget;
        widget.show();
        QCoreApplication::processEvents();
        QVector<QByteArray> datagrams;
        datagrams.reserve(n);
        for (int i = 0; i < n; ++i)
            datagrams << reply(widget.hostIdentifier(), i);

        QElapsedTimer timer;
        timer.start();
        for (const QByteArray &d : std::as_const(datagrams))
            widget.processReply(d);
        QCoreApplication::processEvents();
        const double listMs = msSince(timer);
        if (widget.devices().size() != n) {
            std::fprintf(stderr, "listed %d of %d\n", int(widget.devices().size()), n);
            return 1;
        }

        double sortMs[4];
        const int columns[4] = { DeviceSorter::IdColumn, DeviceSorter::TypeColumn,
                                 DeviceSorter::MacColumn, DeviceSorter::IpColumn };
        for (int c = 0; c < 4; ++c) {
            timer.restart();
            widget.hearSortChange(columns[c], Qt::AscendingOrder);
            QCoreApplication::processEvents();
            sortMs[c] = msSince(timer);
        }

        timer.restart();
        widget.findChild<QPushButton *>("clearBtn")->click();
        const double clearCallMs = msSince(timer);
        QCoreApplication::processEvents();
        const double clearMs = msSince(timer);
        std::fprintf(stderr, "clear: %.1f ms in the click, %.1f ms with the repaint\n", clearCallMs,
                     clearMs);

        std::printf("%8d %14.0f %12.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", n,
                    n / (listMs / 1000.0), listMs, sortMs[0], sortMs[1], sortMs[2], sortMs[3],
                    clearMs);
    }
    printKeyScan();

    std::printf("\n%-28s %10s %12s %10s\n", "foreign replies", "N", "refused/s", "bytes");
    for (bool escaped : { false, true }) {
        Widget widget;
        const int n = 200000;
        const QByteArray datagram = foreignReply(1, escaped);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < n; ++i)
            widget.processReply(datagram);
        const double ms = msSince(timer);
        if (widget.intakeCounters().refused != quint64(n)) {
            std::fprintf(stderr, "refused %llu of %d\n",
                         static_cast<unsigned long long>(widget.intakeCounters().refused), n);
            return 1;
        }
        std::printf("%-28s %10d %12.0f %10d\n", escaped ? "with \\u escapes" : "plain", n,
                    n / (ms / 1000.0), int(datagram.size()));
    }
    return 0;
}
