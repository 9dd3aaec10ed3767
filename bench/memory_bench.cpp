// SPDX-License-Identifier: MIT
// Where the window's memory goes per listed device, without a network: N
// replies like the simulated fleet's (each a new device, all from one sender,
// as in the lab) taken in three ways, each measured by the C library's count
// of heap bytes in use (glibc's mallinfo2), per device:
//   records: each reply parsed into a DEVICEINFO, kept in a list;
//   search:  DiscoverySearch::take(), the search's list with what finds a
//            repeated device and the sender of each;
//   window:  Widget::processReply() into a shown window (offscreen), the
//            table's rows painted once.
// The datagrams are made before each count starts, so what they hold is not
// counted; neither is what the heap keeps free for later.
#include "application.h"
#include "core/protocol/discoveryprotocol.h"
#include "core/search/discoverysearch.h"
#include "replyfactory.h"
#include "widget.h"
#include "benchlib.h"

#include <QApplication>
#include <QList>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

const QString fleetHostId = QStringLiteral("0A1B2C3D4E5F");

// Device i, as the fleet would send it.
QByteArray reply(const QString &hostId, int i)
{
    static const char *chips[] = { "lq7100a_16m", "lq8200a_32m", "lq8200awx_32m" };
    const QJsonObject device = ReplyFactory::device(
        (i * 7919) % 100000,
        QString::asprintf("02:00:00:%02X:%02X:%02X", i >> 16 & 255, i >> 8 & 255, i & 255),
        QStringLiteral("10.78.%1.%2").arg(i >> 8 & 255).arg(i & 255), QLatin1String(chips[i % 3]),
        QLatin1String(i % 3 == 1 ? "decoder" : "encoder"));
    return ReplyFactory::datagram(hostId, device);
}

QByteArrayList replies(const QString &hostId, int count)
{
    QByteArrayList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list << reply(hostId, i);
    return list;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The sender's text as the receiver makes it: anew for each datagram.
QString senderText() { return QString::fromLatin1("10.77.0.2"); }

} // namespace

int main(int argc, char *argv[])
{
    BenchLib::offscreenUnlessAsked();
    setUpEnvironment();
    QApplication app(argc, argv);
    setUpApplication();
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::atoi(argv[i]);
    if (counts.isEmpty())
        counts = { 1000, 10000 };

    std::printf("%8s %12s %12s %12s %12s %12s\n", "N", "records B", "search B", "window B",
                "rows B", "after Clear");
    for (const int n : counts) {
        if (n <= 0 || n > DeviceList::defaultLimit) {
            std::fprintf(stderr, "memory_bench: N runs from 1 to %d\n", DeviceList::defaultLimit);
            return 2;
        }
        // The records alone.
        const QByteArrayList ours = replies(fleetHostId, n);
        qint64 before = heapInUse();
        QList<DEVICEINFO> records;
        for (const QByteArray &datagram : ours) {
            QJsonDocument document;
            DEVICEINFO record;
            if (DiscoveryProtocol::decodeDatagram(datagram, &document)
                && DiscoveryProtocol::parseReply(document, fleetHostId, record))
                records.append(record);
        }
        const double recordBytes = double(heapInUse() - before) / n;
        records = QList<DEVICEINFO>();

        // The search's list.
        InterfaceSelection::Entry entry;
        entry.address = QStringLiteral("10.77.0.1");
        entry.hostId = fleetHostId;
        double searchBytes = 0;
        {
            DiscoverySearch search(entry);
            before = heapInUse();
            for (const QByteArray &datagram : ours)
                search.take(datagram, senderText());
            searchBytes = double(heapInUse() - before) / n;
            if (search.list().size() != n) {
                std::fprintf(stderr, "memory_bench: the search listed %d of %d\n",
                             search.list().size(), n);
                return 1;
            }
        }

        // The window.
        Widget window;
        window.show();
        QCoreApplication::processEvents();
        const QByteArrayList theirs = replies(window.hostIdentifier(), n);
        before = heapInUse();
        for (const QByteArray &datagram : theirs)
            window.processReply(datagram, senderText());
        QCoreApplication::processEvents();
        const double windowBytes = double(heapInUse() - before) / n;
        if (window.devices().size() != n) {
            std::fprintf(stderr,
                         "memory_bench: the window listed %d of %d (an interface is needed for "
                         "its host id)\n",
                         int(window.devices().size()), n);
            return 1;
        }
        window.findChild<QPushButton *>(QStringLiteral("clearBtn"))->click();
        QCoreApplication::processEvents();
        const double afterClear = double(heapInUse() - before) / n;
        std::printf("%8d %12.0f %12.0f %12.0f %12.0f %12.0f\n", n, recordBytes, searchBytes,
                    windowBytes, windowBytes - searchBytes, afterClear);
    }
    std::printf("\nBytes of heap per device. records: DEVICEINFO with its texts and JSON; search:\n"
                "the search's list (records, the repeat check, senders); window: all the window\n"
                "holds for it; rows: window less search (the table); after Clear: what stays.\n");
    return 0;
}
