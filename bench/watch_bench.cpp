// SPDX-License-Identifier: MIT
// The window's watch, search after search, without a fleet: each search of
// a real window (offscreen, in the lab that bench/watch_cycles.sh makes, so
// its requests stay there) is answered by N devices handed in as the
// receiver hands them, C of them (--churn, 5) leaving and coming back and C
// others changing firmware every twenty searches. Prints the heap in use and the
// resident memory every forty searches; it asserts nothing.
//
// Usage: watch_bench [--devices N] [--searches S] [--churn C] [--pixmap-cache KB] [--hidden]
#include "application.h"
#include "core/output/watchlog.h"
#include "replyfactory.h"
#include "widget.h"
#include "core/search/searchgroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPixmapCache>
#include <QPushButton>

#include <cstdio>
#include <malloc.h>

namespace {

QByteArray reply(const QString &hostId, int n, bool upgraded)
{
    QJsonObject device = ReplyFactory::device(
        n,
        QStringLiteral("AA:BB:00:00:%1:%2")
            .arg(n >> 8, 2, 16, QChar('0'))
            .arg(n & 255, 2, 16, QChar('0')),
        QStringLiteral("10.78.%1.%2").arg(n / 250).arg(n % 250 + 1));
    if (upgraded)
        device = ReplyFactory::with(device, QStringLiteral("version"), QStringLiteral("V1.0.1"));
    return ReplyFactory::datagram(hostId, device);
}

long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setUpApplication();
    int devices = 2000;
    int searches = 400;
    int churn = 5;
    bool hidden = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--devices") && i + 1 < args.size())
            devices = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--searches") && i + 1 < args.size())
            searches = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--churn") && i + 1 < args.size())
            churn = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--pixmap-cache") && i + 1 < args.size())
            QPixmapCache::setCacheLimit(args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--hidden"))
            hidden = true;
    }

    Widget window;
    if (!hidden)
        window.show();
    auto *box = window.findChild<QComboBox *>(QStringLiteral("networkInterfaceComboBox"));
    box->setCurrentIndex(box->findText(QStringLiteral("10.77.0.1"), Qt::MatchStartsWith));
    if (window.localAddress() != QLatin1String("10.77.0.1")) {
        std::fprintf(stderr,
                     "watch_bench: no lab address 10.77.0.1: run it by bench/watch_cycles.sh\n");
        return 2;
    }
    // Searches of a moment: the bench measures what each leaves behind.
    window.findChild<SearchGroup *>()->setCycleMs(20);
    auto *search = window.findChild<QPushButton *>(QStringLiteral("searchBtn"));
    const auto answer = [&](int round) {
        const bool away = (round / 20) % 2 == 1;
        for (int n = 0; n < devices; ++n) {
            if (away && n < churn)
                continue;
            window.processReply(
                reply(window.hostIdentifier(), n, away && n >= churn && n < 2 * churn),
                QStringLiteral("10.77.0.2"));
        }
    };
    window.findChild<QCheckBox *>(QStringLiteral("repeatCheck"))->setChecked(true);
    answer(0);
    while (window.watchSearches() < 1)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("%8s %12s %8s %6s %6s %8s\n", "searches", "heap in use", "RSS", "rows", "log",
                "dropped");
    for (int round = 1; round <= searches; ++round) {
        while (!search->isEnabled())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        search->click();
        answer(round);
        while (window.watchSearches() < round + 1)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        app.processEvents();
        if (round % 40 == 0) {
            const struct mallinfo2 heap = mallinfo2();
            std::printf("%8d %9zu KB %5ld KB %6d %6d %8llu\n", round, heap.uordblks / 1024,
                        statusKb("VmRSS:"), int(window.devices().size()), window.watchLog().size(),
                        static_cast<unsigned long long>(window.watchLog().dropped()));
            std::fflush(stdout);
        }
    }
    return 0;
}
