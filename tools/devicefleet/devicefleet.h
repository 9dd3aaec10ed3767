// SPDX-License-Identifier: MIT
#ifndef DEVICEFLEET_H
#define DEVICEFLEET_H

#include "flooder.h"
#include "fleetoptions.h"
#include "replysender.h"
#include "requestlistener.h"
#include "roster.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTextStream>
#include <QTimer>

namespace Fleet {

struct RequestEcho;

// The running fleet: takes requests, plans every device's reply and hands
// them to the sender, keeps the counts, and reports on exit.
class DeviceFleet : public QObject
{
    Q_OBJECT

public:
    explicit DeviceFleet(const FleetOptions &options, QObject *parent = nullptr);

    bool start(QString *error);
    // Prints the summary, writes the expect file and emits finished().
    void finish();

signals:
    void finished(int exitCode);

private:
    struct Progress
    {
        int total = 0;
        int done = 0;
        qint64 firstSent = -1;
        qint64 lastSent = -1;
        qint32 seq = 0;
    };

    void takeDatagram(const QByteArray &datagram, const sockaddr_in &sender);
    void answer(const RequestEcho &echo, const sockaddr_in &requester);
    // Where the replies to request number request go, by --reply-to.
    bool toGroup(int request) const;
    sockaddr_in replyDestination(int request, const sockaddr_in &requester) const;
    // The floods asked for, started by the first request.
    void startFloods(const RequestEcho &echo, const sockaddr_in &requester);
    // Every datagram for one request: on time, or held back as late.
    void plan(const RequestEcho &echo, const Outgoing &blank, QRandomGenerator &rng,
              QVector<Outgoing> *onTime, QVector<Outgoing> *late);
    void countSent(const Outgoing &item);
    void countFailed(const Outgoing &item, int error);
    void reportRejected(const sockaddr_in &destination, int error);
    // Prints the request's line and sees whether the run is over.
    void requestDone(int request);
    // Ends the run once the last request allowed is answered in full and no
    // flood is running.
    void finishIfDone();
    // --max-requests are in; later requests are ignored.
    bool limitReached() const;
    // The devices a correct tool lists, one compact JSON a line; true if
    // written or none was asked for.
    bool writeExpectFile();
    QString summary() const;
    QString floodSummary() const;

    FleetOptions options;
    Roster roster;
    // Each fleet device's compact JSON, made once: it is the same in every reply.
    QVector<QByteArray> deviceTexts;
    // The same for the forged devices of --forge.
    QVector<QByteArray> forgedTexts;
    RequestListener listener;
    ReplySender sender;
    Flooder foreignFlood { &sender };
    Flooder forgedFlood { &sender };
    QTimer exitTimer;
    QTextStream out;
    bool finishing = false;

    int requests = 0;
    int ignored = 0;
    qint64 firstRequestAt = -1;
    QHash<int, Progress> progress;

    quint64 unicastCount = 0;
    quint64 multicastCount = 0;
    Misbehaviour::Counts sentPerKind;
    Misbehaviour::Counts skippedPerKind;
    QSet<const SimDevice *> listed;
    QVector<const SimDevice *> listedInOrder;
};

} // namespace Fleet

#endif // DEVICEFLEET_H
