// SPDX-License-Identifier: MIT
// What lists built to hurt us cost: the intake's duplicate check fed names
// that all share one unkeyed hash value beside ordinary names, the warning
// pass over many devices sharing one address or MAC, and the repeated-key
// scanner over a datagram of colliding keys. Prints figures; no network.
#include "core/list/devicelist.h"
#include "devicerecords.h"
#include "core/list/devicewarnings.h"
#include "core/protocol/jsonkeys.h"
#include "replyfactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString hostId = QStringLiteral("0A1B2C3D4E5F");

double bestMs(int rounds, const std::function<void()> &run)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QList<QByteArray> replies(const QStringList &names)
{
    QList<QByteArray> datagrams;
    for (int i = 0; i < names.size(); ++i) {
        QJsonObject device = ReplyFactory::device(1, QStringLiteral("AA:BB:00:00:00:01"),
                                                  QStringLiteral("10.0.0.5"));
        device.insert(QStringLiteral("alias"), names.at(i));
        datagrams << ReplyFactory::datagram(hostId, device);
    }
    return datagrams;
}

// The same count of ordinary names, as long as the colliding ones.
QStringList ordinaryNames(int count, int length)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("n%1").arg(i).leftJustified(length, QLatin1Char('x'));
    return names;
}

void intake(int count, int blocks)
{
    const QStringList colliding = DeviceRecords::collidingNames(blocks).mid(0, count);
    const QStringList ordinary = ordinaryNames(count, 2 * blocks);
    double ms[2];
    int listed[2];
    const QStringList *sets[2] = { &ordinary, &colliding };
    for (int k = 0; k < 2; ++k) {
        const QList<QByteArray> datagrams = replies(*sets[k]);
        ms[k] = bestMs(3, [&] {
            DeviceList list;
            for (const QByteArray &d : datagrams)
                list.take(d, hostId);
            listed[k] = list.size();
        });
    }
    std::printf("intake of %6d replies: ordinary names %8.1f ms (%d listed), colliding names %8.1f "
                "ms (%d listed), ratio %.2f\n",
                count, ms[0], listed[0], ms[1], listed[1], ms[1] / ms[0]);
}

void warnings(int count, bool oneMac)
{
    QList<FoundDevice> found;
    for (int i = 0; i < count; ++i) {
        const QString mac = oneMac
            ? QStringLiteral("AA:BB:00:00:00:01")
            : DeviceRecords::numberedMac(QStringLiteral("AA:BB:00:00"), quint32(i));
        found << DeviceRecords::found(DeviceRecords::device(mac, QStringLiteral("192.168.1.239"),
                                                            QStringLiteral("u%1").arg(i)));
    }
    QStringList told;
    const double ms = bestMs(3, [&] {
        QList<FoundDevice> copy = found;
        told = DeviceWarnings::annotate(copy, QHostAddress(QStringLiteral("255.255.255.0")));
    });
    std::printf("warnings for %6d devices on one address%s: %7.1f ms, %lld line(s)\n", count,
                oneMac ? " and one MAC" : "", ms, static_cast<long long>(told.size()));
    for (const QString &line : std::as_const(told))
        std::printf("    %s\n", qPrintable(line));
}

void keyScan()
{
    // As many keys of one length as a datagram holds, all sharing one value
    // of the unkeyed byte hash, against ordinary keys of that length.
    const QStringList colliding = DeviceRecords::collidingNames(5);
    const QStringList ordinary = ordinaryNames(colliding.size(), 10);
    for (int k = 0; k < 2; ++k) {
        const QStringList &keys = k == 0 ? ordinary : colliding;
        QByteArray json = "{";
        for (int i = 0; json.size() < 3900; ++i)
            json += "\"" + keys.at(i % keys.size()).toLatin1() + QByteArray::number(i / keys.size())
                + "\":0,";
        json += "\"end\":0}";
        bool repeated = false;
        const double ms = bestMs(5, [&] {
            for (int r = 0; r < 1000; ++r)
                repeated |= JsonKeys::repeatsKeyAfterContainer(json);
        });
        std::printf("repeated-key scan of a %lld-byte object, %s keys: %.1f us per datagram%s\n",
                    static_cast<long long>(json.size()), k == 0 ? "ordinary" : "colliding", ms,
                    repeated ? " (repeat found?)" : "");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    intake(20000, 15);
    intake(40000, 16);
    warnings(2000, false);
    warnings(20000, true);
    keyScan();
    return 0;
}
