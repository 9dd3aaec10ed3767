// SPDX-License-Identifier: MIT
#include "flooder.h"

#include "replysender.h"

#include <cstring>

namespace Fleet {

namespace {

// How long one slice may keep the event loop from everything else.
constexpr qint64 sliceNs = 2000000;
// Sends between two looks at the clock.
constexpr int clockEvery = 64;
// Send failures reported one by one before only counting them.
constexpr quint64 failuresShown = 5;

} // namespace

Flooder::Flooder(ReplySender *replySender, QObject *parent)
    : QObject(parent)
    , sender(replySender)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &Flooder::sendSlice);
}

void Flooder::start(Source datagrams, const QVector<sockaddr_in> &to, quint64 count,
                    qint64 durationNs)
{
    Q_ASSERT(!to.isEmpty());
    source = std::move(datagrams);
    destinations = to;
    limit = count;
    startNs = sender->clock();
    lastSentNs = startNs;
    deadlineNs = startNs + durationNs;
    next = 0;
    running = true;
    timer.start(0);
}

void Flooder::stop()
{
    if (running)
        end();
}

void Flooder::end()
{
    timer.stop();
    running = false;
    source = nullptr;
    emit finished();
}

double Flooder::seconds() const { return (lastSentNs - startNs) / 1e9; }

double Flooder::rate() const { return seconds() > 0 ? sentCount / seconds() : 0; }

void Flooder::sendSlice()
{
    const qint64 sliceEnd = qMin(sender->clock() + sliceNs, deadlineNs);
    for (int i = 0;; ++i) {
        if (limit > 0 && next >= limit) {
            end();
            return;
        }
        if (i % clockEvery == 0 && sender->clock() >= sliceEnd) {
            if (sender->clock() >= deadlineNs)
                end();
            else
                timer.start(0);
            return;
        }
        const QByteArray payload = source(next);
        const int error = sender->sendNow(payload,
                                          destinations[int(next % quint64(destinations.size()))]);
        if (ReplySender::isTransient(error)) {
            // Full: give the link a moment rather than spin on the socket.
            ++waitCount;
            timer.start(1);
            return;
        }
        ++next;
        if (error) {
            if (++failureCount <= failuresShown) {
                qWarning("flood: send failed: %s%s", std::strerror(error),
                         failureCount == failuresShown ? " (further failures only counted)" : "");
            }
            continue;
        }
        ++sentCount;
        lastSentNs = sender->clock();
    }
}

} // namespace Fleet
