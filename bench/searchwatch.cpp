// SPDX-License-Identifier: MIT
#include "searchwatch.h"

#include "widget.h"
#include "winsocket.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

namespace {

constexpr qint64 msNs = 1000000;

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
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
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
    if (const WinSocket *receiver = window->receiver()) {
        connect(
            receiver, &WinSocket::sendRecvData, this,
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

    if (result.cycleOverNs < 0 && searchButton->isEnabled())
        result.cycleOverNs = t;
    // Quiet: the cycle has ended and nothing has been delivered for a while,
    // so no backlog of replies is left behind.
    const qint64 lastActivity = qMax(lastDeliveryNs, lastHanded.load());
    const bool quiet = result.cycleOverNs >= 0 && t - result.cycleOverNs >= quietNs
        && t - lastActivity >= quietNs;
    if (!quiet && t < timeoutNs)
        return;

    ticker.stop();
    running = false;
    result.endNs = t;
    result.timedOut = !quiet;
    result.handed = handedCount.load();
    result.firstHandedNs = firstHanded.load();
    result.lastHandedNs = lastHanded.load();
    emit finished();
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
    // receiver object, whichever way the receiver hands them over.
    if (type == QEvent::MetaCall
        && (receiver == window || receiver == static_cast<const QObject *>(window->receiver()))) {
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
