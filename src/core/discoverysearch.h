// SPDX-License-Identifier: MIT
#ifndef DISCOVERYSEARCH_H
#define DISCOVERYSEARCH_H

#include "devicelist.h"
#include "emptysearch.h"
#include "founddevice.h"
#include "intaketally.h"
#include "interfaceselection.h"
#include "replyreceiver.h"

#include <QObject>
#include <QStringList>
#include <QVector>

class QUdpSocket;

// Searches on one interface without a window: receives on its address,
// port 8003, sends the requests from its address, port 8002, and lists what
// answers its host id in a DeviceList of its own. The receiver and the request
// socket stay open from open() on, so cycles can follow one another without
// a gap in which replies would be missed. Failures are returned, never shown.
class DiscoverySearch : public QObject
{
    Q_OBJECT

public:
    // The window's cycle: requests at 0, 2, 4 and 6 s, results at 8 s.
    static constexpr int cycleMs = 8000;
    static constexpr int requestsPerCycle = 4;

    explicit DiscoverySearch(const InterfaceSelection::Entry &entry,
                             const ReceiverLimits &limits = ReceiverLimits(),
                             QObject *parent = nullptr);
    ~DiscoverySearch() override;

    const InterfaceSelection::Entry &entry() const { return m_entry; }

    // Opens the receiver and binds the request socket. False with the reason
    // in *error; nothing is sent then.
    bool open(QString *error);

    // Forgets the last cycle's devices and starts a cycle of durationMs:
    // the requests at requestTimes(durationMs), cycleEnded() at its end.
    void startCycle(int durationMs = cycleMs);
    // Ends a running cycle now: cycleEnded() is emitted at once.
    void endCycle();
    bool isRunning() const { return m_running; }

    // When the requests of a cycle go out, in ms from its start: the
    // window's times, or as many spread evenly over a shorter cycle.
    static QVector<int> requestTimes(int durationMs);

    const DeviceList &list() const { return m_list; }
    // The cycle's devices with their interface, sender and warnings; the
    // addresses and MACs several of them share in *conflicts, if given.
    QList<FoundDevice> found(QStringList *conflicts = nullptr) const;
    // The loss notice for the cycle (SearchNotices::lostReplies), or empty.
    QString lostNotice() const;
    // SearchNotices::listFull when a device was left out this cycle, or empty.
    QString listFullNotice() const;
    // What the cycle's datagrams were.
    const IntakeTally &tally() const { return m_tally; }
    // What the cycle measured, for telling why it found nothing.
    EmptySearch::Facts emptySearchFacts() const;

signals:
    void cycleEnded();

private slots:
    void take(const QByteArray &datagram, const QString &sender);

private:
    void sendRequest();

    const InterfaceSelection::Entry m_entry;
    ReplyReceiver *m_receiver = nullptr;
    QUdpSocket *m_socket = nullptr;
    DeviceList m_list;
    // The sender of each listed record, by position.
    QStringList m_senders;
    ReceiverCounters m_atCycleStart;
    IntakeTally m_tally;
    int m_requestsSent = 0;
    qint32 m_seq = 0;
    // Tells timers of an ended cycle from those of the running one.
    int m_cycle = 0;
    bool m_running = false;
};

#endif // DISCOVERYSEARCH_H
