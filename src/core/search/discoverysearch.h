// SPDX-License-Identifier: MIT
#ifndef DISCOVERYSEARCH_H
#define DISCOVERYSEARCH_H

#include "core/protocol/deviceinfo.h"
#include "core/list/devicelist.h"
#include "core/search/emptysearch.h"
#include "core/list/founddevice.h"
#include "core/search/intaketally.h"
#include "core/net/interfaceselection.h"
#include "core/net/replyreceiver.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>

class QUdpSocket;

// The search, for the window and the command line alike: receives on the
// interface's address, port 8003, sends the requests from its address, port
// 8002, on the cycle's schedule, and lists what answers its host id in a
// DeviceList. Failures are returned, never shown; what was heard is told by
// signals and read back at the cycle's end.
class DiscoverySearch : public QObject
{
    Q_OBJECT

public:
    // One cycle: requests at 0, 2, 4 and 6 s, its end at 8 s.
    static constexpr int cycleMs = 8000;
    static constexpr int requestsPerCycle = 4;

    explicit DiscoverySearch(const InterfaceSelection::Entry &entry = InterfaceSelection::Entry(),
                             const ReceiverLimits &limits = ReceiverLimits(),
                             QObject *parent = nullptr);
    ~DiscoverySearch() override;

    // The interface: its host id counts for every reply from now on; its
    // address for the sockets from the next openReceiver()/openRequestSocket().
    const InterfaceSelection::Entry &entry() const { return m_entry; }
    void setEntry(const InterfaceSelection::Entry &entry);
    // The queue bounds of receivers opened from now on.
    void setReceiverLimits(const ReceiverLimits &limits) { m_limits = limits; }

    // Replaces the receiver by a new one on the entry's address: the old one's
    // thread is joined and the port released first. False when it cannot
    // receive, with the reason in *error where there is one to show (a socket
    // option's failure is on the diagnostic log already and leaves it empty).
    bool openReceiver(QString *error);
    // Binds the request socket anew to the entry's address. False with the
    // reason in *error; no request of a cycle leaves then.
    bool openRequestSocket(QString *error);
    // Both, for a search that must not run half-open; *error names the address.
    bool open(QString *error);
    // Whether its receiver receives.
    bool canHear() const;
    // Whether it can hear and ask: canHear() and its request socket is bound.
    bool isOpen() const;
    // What open() says when the receiver cannot receive, for reason.
    QString receiverFailure(const QString &reason) const;

    // Forgets the last cycle's devices (unless keepsList()) and starts a
    // cycle of durationMs: the requests at requestTimes(durationMs),
    // cycleEnded() at its end.
    void startCycle(int durationMs = cycleMs);
    // For a watch: cycles keep the list, so that a device is listed once
    // across them; answered() tells who answered each one.
    void setKeepsList(bool keeps) { m_keepsList = keeps; }
    bool keepsList() const { return m_keepsList; }
    // Ends a running cycle now: what the receiver holds is taken in, then
    // cycleEnded() is emitted.
    void endCycle();
    bool isRunning() const { return m_running; }

    // When the requests of a cycle go out, in ms from its start: the
    // cycle's times, or as many spread evenly over a shorter cycle.
    static QVector<int> requestTimes(int durationMs);

    // The next request's text (not yet Base64); raises the sequence number.
    QByteArray buildRequest();

    // One datagram, from the receiver or handed in: checked against the host
    // id and listed by DeviceList::take(), counted in the cycle's tally.
    DeviceList::Outcome take(const QByteArray &datagram, const QString &sender);
    // Receivers opened from now on hand their datagrams to handler, called on
    // context's thread, instead of straight to take(): for a front end whose
    // own slot passes them on to take().
    using DatagramHandler = std::function<void(const QByteArray &, const QString &)>;
    void routeDatagramsTo(QObject *context, DatagramHandler handler);

    // The list, for a front end to sort, clear (clearList()) and show.
    DeviceList &list() { return *m_list; }
    const DeviceList &list() const { return *m_list; }
    void setListLimit(int limit) { m_list->setLimit(limit); }
    void clearList();
    // Lists into list from now on, which outlives this search, instead of
    // a list of its own: a group of one search shows its devices with no
    // copy. list takes this search's bound and keeps what it holds until
    // the next clearList() or cycle.
    void listInto(DeviceList *list);

    // The current receiver; null before the first openReceiver().
    const ReplyReceiver *receiver() const { return m_receiver; }

    // The listed devices with their interface, sender and warnings; the
    // addresses and MACs several of them share in *conflicts, if given.
    QList<FoundDevice> found(QStringList *conflicts = nullptr) const;
    // While keepsList(): the devices that answered since the cycle started
    // (or the list was cleared), listed now or repeating a listed one, in
    // the order first heard, with the interface and sender; without their
    // JSON text. As bounded as the list: each is a listed device.
    const QList<FoundDevice> &answered() const { return m_answered; }
    // DeviceList::moveOnto(): the device at index takes the place of the one
    // at into.
    void moveOnto(int index, int into);
    // The loss notice for the cycle (SearchNotices::lostReplies), or empty.
    QString lostNotice() const;
    // SearchNotices::listFull when a device was left out, or empty.
    QString listFullNotice() const;
    // What the receiver counted in this cycle.
    ReceiverCounters cycleCounters() const;
    // What the cycle's datagrams were, those the receiver refused as it
    // read them included.
    const IntakeTally &tally() const;
    int requestsSent() const { return m_requestsSent; }
    // What the cycle measured, for telling why it found nothing.
    EmptySearch::Facts emptySearchFacts() const;

signals:
    // A device was appended to list() at index.
    void deviceListed(int index);
    // A new device was left out: the list is at its bound. Once per clearing.
    void listFull();
    void cycleEnded();

private:
    void sendRequest();
    void traceIntake(DeviceList::Outcome outcome, const ReplyRefusal::Verdict &refusal, int bytes,
                     const QString &sender) const;

    InterfaceSelection::Entry m_entry;
    ReceiverLimits m_limits;
    ReplyReceiver *m_receiver = nullptr;
    QObject *m_routeContext = nullptr;
    DatagramHandler m_route;
    QUdpSocket *m_requestSocket = nullptr;
    bool m_requestBound = false;
    DeviceList m_ownList;
    // m_ownList, or the list given to listInto(); it keeps each device's sender.
    DeviceList *m_list = &m_ownList;
    QList<FoundDevice> m_answered;
    QSet<DeviceIdentity> m_answeredIds;
    bool m_keepsList = false;
    ReceiverCounters m_atCycleStart;
    // Takes in what the receiver refused before queueing; const for tally().
    void countScreened() const;

    mutable IntakeTally m_tally;
    int m_requestsSent = 0;
    qint32 m_seq = 0;
    // Tells timers of an ended cycle from those of the running one.
    int m_cycle = 0;
    bool m_running = false;
};

#endif // DISCOVERYSEARCH_H
