// SPDX-License-Identifier: MIT
#include "searchwatch.h"

#include "widget.h"
#include "core/net/datagramdelivery.h"
#include "core/net/replyreceiver.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <cstdio>

#include <unistd.h>

namespace {

// How often, in ticks, the resident memory is looked at against the limit.
constexpr int memoryCheckTicks = 20;

bool isPaintWork(QEvent::Type type)
{
    switch (type) {
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Paint:
    case QEvent::LayoutRequest:
    case QEvent::Polish:
    case QEvent::PolishRequest:
        return true;
    default:
        return false;
    }
}

} // namespace

SearchWatch::SearchWatch(Widget *window, int expected, int timeoutMs, int quietMs)
    : window(window)
    , searchButton(window->findChild<QPushButton *>(QStringLiteral("searchBtn")))
    , expected(expected)
    , timeoutNs(timeoutMs * msNs)
    , quietNs(quietMs * msNs)
{
    Q_ASSERT(searchButton);
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(tickMs);
    connect(&ticker, &QTimer::timeout, this, &SearchWatch::tick);
    auto *table = window->findChild<QTableView *>(QStringLiteral("tableWidget"));
    Q_ASSERT(table);
    connect(table->model(), &QAbstractItemModel::rowsInserted, this, &SearchWatch::rowsListed);
}

void SearchWatch::start()
{
    clock.start();
    running = true;
    ticker.start();
    searchButton->click();
    result.clickNs = now();
    // The receiver only exists once Search is pressed; the first reply takes
    // far longer to come back than this connection takes to be made.
    if (const ReplyReceiver *receiver = window->receiver()) {
        connect(
            receiver, &ReplyReceiver::sendRecvData, this,
            [this] {
                const qint64 t = now();
                qint64 unset = -1;
                firstHanded.compare_exchange_strong(unset, t);
                lastHanded = t;
                ++handedCount;
            },
            Qt::DirectConnection);
    }
}

void SearchWatch::tick()
{
    const qint64 t = now();
    const qint64 late = t - lastTickNs - tickMs * msNs;
    lastTickNs = t;
    ++result.ticks;
    if (late > result.maxStallNs) {
        result.maxStallNs = late;
        result.maxStallAtNs = t;
        result.maxStallHanded = handedCount.load() - handedAtTick;
        result.maxStallPaintNs = result.paintNs - paintAtTickNs;
    }
    handedAtTick = handedCount.load();
    paintAtTickNs = result.paintNs;
    if (late > 16 * msNs)
        ++result.stallsOverFrame;
    if (late > 100 * msNs)
        ++result.stallsOver100;

    // A receiver that cannot be set up says so in a modal box, which would
    // hold an unattended run for ever.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            result.modalText = box->text();
        modal->close();
    }

    // Refused in the window, or by its receiver as it read them.
    const ReplyReceiver *receiver = window->receiver();
    const quint64 refused = window->intakeCounters().refused
        + (receiver ? receiver->counters().screened : 0);
    if (refused != refusedAtTick) {
        if (result.refusingStartNs < 0)
            result.refusingStartNs = t;
        result.refusingEndNs = t;
        refusedAtTick = refused;
    }

    // The notice is not modal: it stays open and is only noted, each text
    // as it comes, since a later notice takes the place of an earlier one.
    const QString notice = window->noticeText();
    if (!notice.isEmpty() && (result.notices.isEmpty() || result.notices.constLast() != notice)) {
        if (result.notices.isEmpty())
            result.noticeShownNs = t;
        result.notices.append(notice);
    }

    if (result.cycleOverNs < 0 && searchButton->isEnabled())
        result.cycleOverNs = t;
    // Quiet: the cycle has ended and nothing has been delivered for a while,
    // so no backlog of replies is left behind.
    const qint64 lastActivity = qMax(lastDeliveryNs, lastHanded.load());
    const bool quiet = result.cycleOverNs >= 0 && t - result.cycleOverNs >= quietNs
        && t - lastActivity >= quietNs;
    const bool over = durationNs > 0 ? t >= durationNs : quiet;
    const bool tooBig = memoryLimitMiB > 0 && result.ticks % memoryCheckTicks == 0
        && residentMiB() > memoryLimitMiB;
    if (!over && !tooBig && t < timeoutNs)
        return;

    ticker.stop();
    running = false;
    result.endNs = t;
    result.memoryLimitHit = tooBig;
    result.timedOut = !over && !tooBig;
    result.handed = handedCount.load();
    result.firstHandedNs = firstHanded.load();
    result.lastHandedNs = lastHanded.load();
    emit finished();
}

double SearchWatch::residentMiB()
{
    std::FILE *file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return -1;
    long pages = 0;
    long resident = 0;
    const bool read = std::fscanf(file, "%ld %ld", &pages, &resident) == 2;
    std::fclose(file);
    return read ? resident * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : -1;
}

void SearchWatch::rowsListed()
{
    if (!running)
        return;
    const qint64 t = now();
    if (result.firstListedNs < 0)
        result.firstListedNs = t;
    result.lastListedNs = t;
    if (result.countReachedNs < 0 && window->devices().size() >= expected)
        result.countReachedNs = t;
}

void SearchWatch::accountEvent(QObject *receiver, QEvent::Type type, qint64 ns)
{
    if (!running)
        return;
    // Replies reach the GUI thread as queued calls, to the window or to the
    // receiver's delivery object, whichever way the receiver hands them over.
    if (type == QEvent::MetaCall
        && (receiver == window || qobject_cast<DatagramDelivery *>(receiver))) {
        ++result.deliveries;
        result.deliveryNs += ns;
        result.deliveryMaxNs = qMax(result.deliveryMaxNs, ns);
        lastDeliveryNs = now();
    } else if (isPaintWork(type)) {
        result.paintNs += ns;
    } else {
        result.otherNs += ns;
    }
}
