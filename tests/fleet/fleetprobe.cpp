// SPDX-License-Identifier: MIT
// A stand-in for the discovery tool on the network: sends discovery requests
// from one address, takes the replies on port 8003 (sent to it directly and
// to the group, on separate sockets so each path is counted apart), and
// prints what a correct tool would make of them.

#include "core/protocol/discoveryprotocol.h"
#include "replyclassifier.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

#include <sys/socket.h>

namespace {

// Runs one timed exchange on a single event loop: start binds the sockets and schedules the
// requests and the deadline, arriving datagrams are drained into take, and finish prints the
// totals and quits. Path 0 is unicast and path 1 the group; the same index picks the counts, the
// repeats already seen and the printed label. The datagram total and the time each device was
// first seen are shared by both paths. All callbacks run on one thread, so that state needs no
// lock.
const QStringList countNames { QStringLiteral("accepted"),      QStringLiteral("repeat"),
                               QStringLiteral("trailingzeros"), QStringLiteral("oversized"),
                               QStringLiteral("garbage"),       QStringLiteral("nonbase64"),
                               QStringLiteral("failstatus"),    QStringLiteral("wrongcmd"),
                               QStringLiteral("casehost"),      QStringLiteral("wronghost"),
                               QStringLiteral("other") };

// 32 MiB for each reply socket. SO_RCVBUFFORCE may exceed the system's limit but needs the network
// administration privilege; without it the run goes on with the size the socket already has.
const int receiveBufferSize = 32 * 1024 * 1024;

struct Settings
{
    QHostAddress address;
    QString hostId;
    int requests = 1;
    int intervalMs = 300;
    // Counts datagrams, not devices; 0 turns the early stop off, and the run lasts the whole of
    // listenMs.
    int expected = 0;
    int listenMs = 10000;
    // 0 turns the counting of late devices off.
    int lateAfterMs = 0;
    QString devicesOut;
};

class Probe : public QObject
{
public:
    explicit Probe(const Settings &settings)
        : settings(settings)
    { }

    // Timers are set only after every bind and the group join succeeded, so a false return leaves
    // nothing scheduled.
    bool start(QString *error)
    {
        const QHostAddress group(QString::fromLatin1(DiscoveryProtocol::multicastGroup()));
        // Both reply sockets use the same port, and sharing also lets other programs on this
        // machine bind it.
        const auto shared = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
        // The bound address is what separates the paths: on Linux a socket bound to the group's
        // address takes only datagrams sent to the group, and one bound to the local address only
        // those sent to it.
        if (!requestSocket.bind(settings.address, DiscoveryProtocol::requestPort, shared)
            || !unicastSocket.bind(settings.address, DiscoveryProtocol::replyPort, shared)
            || !groupSocket.bind(group, DiscoveryProtocol::replyPort, shared)) {
            *error = QStringLiteral("bind failed");
            return false;
        }
        // Room for a burst of thousands of replies while we classify.
        for (QUdpSocket *socket : { &unicastSocket, &groupSocket })
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE,
                       &receiveBufferSize, sizeof receiveBufferSize);
        // Joined on the interface that holds the chosen address, since a machine with several
        // networks might otherwise join on another one.
        if (!groupSocket.joinMulticastGroup(group, interfaceOf(settings.address))) {
            *error = groupSocket.errorString();
            return false;
        }
        connect(&unicastSocket, &QUdpSocket::readyRead, this, [this] { drain(unicastSocket, 0); });
        connect(&groupSocket, &QUdpSocket::readyRead, this, [this] { drain(groupSocket, 1); });
        // The deadline holds even if no reply arrives or the expected count is not reached.
        QTimer::singleShot(settings.listenMs, this, &Probe::finish);

        // Started before the first request goes out, so first-seen times are measured from about
        // that moment.
        clock.start();
        // With 3 requests 300 ms apart, sequence numbers 1, 2 and 3 go out at 0, 300 and 600 ms.
        for (int i = 0; i < settings.requests; ++i)
            QTimer::singleShot(i * settings.intervalMs, this, [this, i] { sendRequest(i + 1); });
        return true;
    }

private:
    static QNetworkInterface interfaceOf(const QHostAddress &address)
    {
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface &candidate : interfaces) {
            for (const QNetworkAddressEntry &entry : candidate.addressEntries()) {
                if (entry.ip() == address)
                    return candidate;
            }
        }
        // An invalid interface, when none holds the address.
        return QNetworkInterface();
    }

    void sendRequest(int seq)
    {
        const QHostAddress group(QString::fromLatin1(DiscoveryProtocol::multicastGroup()));
        requestSocket.writeDatagram(DiscoveryProtocol::requestDatagram(settings.hostId, seq), group,
                                    DiscoveryProtocol::requestPort);
    }

    // Empties the socket each time, because readyRead is not emitted again for datagrams left
    // waiting. The 65536 bytes asked for exceed the largest UDP payload, so none is cut short.
    void drain(QUdpSocket &socket, int path)
    {
        while (socket.hasPendingDatagrams())
            take(socket.receiveDatagram(65536).data(), path);
        // Refused and repeated datagrams count as well, on both paths together: 100 devices
        // answering one request both ways make 200. The flag keeps later datagrams from starting a
        // second grace timer.
        if (settings.expected > 0 && received >= settings.expected && !finishing) {
            // A short grace for anything beyond the expected count.
            finishing = true;
            QTimer::singleShot(300, this, &Probe::finish);
        }
    }

    void take(const QByteArray &datagram, int path)
    {
        ++received;
        const ReplyVerdict verdict = classifyReply(datagram, settings.hostId);
        QMap<QString, int> &counts = perPath[path];
        // A refused datagram is counted under its reason alone and reaches neither the repeats nor
        // the device list.
        if (!verdict.refusal.isEmpty()) {
            ++counts[verdict.refusal];
            return;
        }
        // Padded and repeated replies are accepted ones too, so those counts are parts of this one
        // and must not be added to it.
        ++counts[QStringLiteral("accepted")];
        if (verdict.padded)
            ++counts[QStringLiteral("trailingzeros")];
        // The sequence number is part of the key: one device answering requests 1 and 2 is no
        // repeat, but a second answer to request 2 is.
        const QByteArray perSeq = QByteArray::number(verdict.seq.toDouble()) + ' '
            + verdict.deviceKey;
        // Looked up per path, so a reply that comes once directly and once through the group is
        // not a repeat.
        if (seen[path].contains(perSeq))
            ++counts[QStringLiteral("repeat")];
        seen[path].insert(perSeq);
        // Only the earliest arrival on either path is kept; later replies must not make a device
        // look late.
        if (!firstSeen.contains(verdict.deviceKey))
            firstSeen.insert(verdict.deviceKey, clock.elapsed());
    }

    // Calls take itself instead of drain, so these last datagrams cannot start another grace
    // timer.
    void finish()
    {
        // Whatever already waits in the sockets counts too.
        for (QUdpSocket *socket : { &unicastSocket, &groupSocket }) {
            while (socket->hasPendingDatagrams())
                take(socket->receiveDatagram(65536).data(), socket == &unicastSocket ? 0 : 1);
        }
        const char *pathNames[] = { "unicast", "multicast" };
        for (int path = 0; path < 2; ++path) {
            // Every name is printed, with 0 for one not counted, so the line keeps its shape. A
            // refusal reason missing from countNames would be counted but not shown.
            QString line = QString::fromLatin1(pathNames[path]) + QLatin1Char(':');
            for (const QString &name : countNames)
                line += QStringLiteral(" %1=%2").arg(name).arg(perPath[path].value(name));
            std::printf("%s\n", qPrintable(line));
        }
        int late = 0;
        QStringList devices;
        for (auto it = firstSeen.cbegin(); it != firstSeen.cend(); ++it) {
            devices << QString::fromUtf8(it.key());
            // The limit itself is late: with 500, a device first seen at 500 ms counts and one at
            // 499 ms does not.
            if (settings.lateAfterMs > 0 && it.value() >= settings.lateAfterMs)
                ++late;
        }
        std::printf("devices=%d late_devices=%d datagrams=%d\n", int(devices.size()), late,
                    received);
        std::fflush(stdout);

        // Sorted because the hash has no fixed order; two runs that saw the same devices write the
        // same file.
        if (!settings.devicesOut.isEmpty()) {
            devices.sort();
            QFile file(settings.devicesOut);
            if (file.open(QIODevice::WriteOnly))
                file.write(devices.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        QCoreApplication::quit();
    }

    const Settings settings;
    QUdpSocket requestSocket;
    QUdpSocket unicastSocket;
    QUdpSocket groupSocket;
    QElapsedTimer clock;
    QMap<QString, int> perPath[2];
    QSet<QByteArray> seen[2];
    QHash<QByteArray, qint64> firstSeen;
    int received = 0;
    bool finishing = false;
};

} // namespace

// Exits with 0 after a finished run whatever the counts are, 1 if the sockets could not be set up,
// and 2 for a bad address; judging the numbers is left to the caller.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("address"), QStringLiteral("Local IPv4 address to work on."),
          QStringLiteral("A") },
        { QStringLiteral("hostid"), QStringLiteral("Host identifier to send."),
          QStringLiteral("H") },
        { QStringLiteral("requests"), QStringLiteral("Requests to send (seq 1, 2, ...)."),
          QStringLiteral("K"), QStringLiteral("1") },
        { QStringLiteral("interval"), QStringLiteral("Milliseconds between requests."),
          QStringLiteral("MS"), QStringLiteral("300") },
        { QStringLiteral("expect"), QStringLiteral("Stop soon after this many datagrams."),
          QStringLiteral("N"), QStringLiteral("0") },
        { QStringLiteral("listen"), QStringLiteral("Stop after this many milliseconds anyway."),
          QStringLiteral("MS"), QStringLiteral("10000") },
        { QStringLiteral("late-after"),
          QStringLiteral("Count devices first seen this many milliseconds after the first "
                         "request as late."),
          QStringLiteral("MS"), QStringLiteral("0") },
        { QStringLiteral("devices-out"),
          QStringLiteral("Write the distinct accepted devices here, sorted."),
          QStringLiteral("PATH") },
    });
    parser.process(app);

    Settings settings;
    settings.address = QHostAddress(parser.value(QStringLiteral("address")));
    settings.hostId = parser.value(QStringLiteral("hostid"));
    // Text that is not a number becomes 0, which here means no request is sent.
    settings.requests = parser.value(QStringLiteral("requests")).toInt();
    settings.intervalMs = parser.value(QStringLiteral("interval")).toInt();
    settings.expected = parser.value(QStringLiteral("expect")).toInt();
    settings.listenMs = parser.value(QStringLiteral("listen")).toInt();
    settings.lateAfterMs = parser.value(QStringLiteral("late-after")).toInt();
    settings.devicesOut = parser.value(QStringLiteral("devices-out"));
    // Also catches a missing option, whose empty value gives an address with no protocol.
    if (settings.address.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "fleetprobe: --address must be an IPv4 address\n");
        return 2;
    }

    Probe probe(settings);
    QString error;
    if (!probe.start(&error)) {
        std::fprintf(stderr, "fleetprobe: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
