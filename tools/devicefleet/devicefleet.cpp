// SPDX-License-Identifier: MIT
#include "devicefleet.h"

#include "core/protocol/discoveryprotocol.h"
#include "replybuilder.h"

#include <QFile>
#include <QJsonObject>
#include <QSaveFile>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace Fleet {

namespace {

// How many send failures are reported one by one before only counting them.
constexpr int failuresShown = 10;

QString endpointText(const sockaddr_in &address)
{
    char text[INET_ADDRSTRLEN];
    SocketLayer::formatIpv4(address.sin_addr, text, int(sizeof text));
    return QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(ntohs(address.sin_port));
}

sockaddr_in endpoint(const in_addr &address, quint16 port)
{
    sockaddr_in result;
    std::memset(&result, 0, sizeof result);
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(port);
    return result;
}

// Text as it came, kept on one line: control bytes escaped, and with
// asciiOnly all bytes outside printable ASCII (for what is not text at all).
QString printable(const QByteArray &text, bool asciiOnly = false)
{
    QByteArray line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || (asciiOnly && byte > 0x7f))
            line += QByteArray("\\x") + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            line += c;
    }
    return QString::fromUtf8(line);
}

Model modelOf(const SimDevice &device) { return device.model; }

Model modelOf(const SimDevice *device) { return device->model; }

// "tx=N rx=N wtx=N": how many of devices (or of the devices pointed to) are
// of each model.
template<typename Devices>
QString modelCounts(const Devices &devices)
{
    int models[3] = {};
    for (const auto &device : devices)
        ++models[int(modelOf(device))];
    return QStringLiteral("tx=%1 rx=%2 wtx=%3").arg(models[0]).arg(models[1]).arg(models[2]);
}

} // namespace

DeviceFleet::DeviceFleet(const FleetOptions &fleetOptions, QObject *parent)
    : QObject(parent)
    , options(fleetOptions)
    , roster(Roster::make(options.count, options.mix, options.seed, options.bad, options.change))
    , out(stdout)
{
    exitTimer.setSingleShot(true);
    connect(&exitTimer, &QTimer::timeout, this, &DeviceFleet::finish);
    connect(&listener, &RequestListener::datagramReceived, this, &DeviceFleet::takeDatagram);
    connect(&sender, &ReplySender::sent, this, &DeviceFleet::countSent);
    connect(&sender, &ReplySender::failed, this, &DeviceFleet::countFailed);
    connect(&sender, &ReplySender::rejected, this, &DeviceFleet::reportRejected);
    connect(&foreignFlood, &Flooder::finished, this, &DeviceFleet::finishIfDone);
    connect(&forgedFlood, &Flooder::finished, this, &DeviceFleet::finishIfDone);

    if (options.ownAddress) {
        const QString subnet = options.address.section(QLatin1Char('.'), 0, 2);
        for (SimDevice &device : roster.fleet) {
            device.devaddr = options.address;
            device.devnetmask = QStringLiteral("255.255.255.0");
            device.devgateway = subnet + QStringLiteral(".254");
        }
    }
    if (!options.alias.isEmpty()) {
        for (SimDevice &device : roster.fleet)
            device.alias = options.alias;
    }
    deviceTexts.reserve(roster.fleet.size());
    for (const SimDevice &device : std::as_const(roster.fleet))
        deviceTexts.append(device.key());
    // Made before the first request, so the forged replies go out as fast as
    // they can be sent, not as fast as they can be made.
    forgedTexts.reserve(options.forgeCount);
    for (int i = 0; i < options.forgeCount; ++i)
        forgedTexts.append(forgedDevice(i).key());
}

bool DeviceFleet::start(QString *error)
{
    if (!sender.open(options.localAddress, error) || !listener.open(options.localAddress, error))
        return false;
    exitTimer.start(options.exitAfterMs);

    out << "listening on " << options.address << " for requests to "
        << DiscoveryProtocol::multicastGroup() << ':' << DiscoveryProtocol::requestPort << ": "
        << roster.fleet.size() << " devices (" << modelCounts(roster.fleet) << "), replies "
        << routeName(options.route) << " to port " << DiscoveryProtocol::replyPort << Qt::endl;
    return true;
}

void DeviceFleet::takeDatagram(const QByteArray &datagram, const sockaddr_in &from)
{
    const QString origin = endpointText(from);
    // The text as sent, not as Qt would rewrite it after parsing.
    const QByteArray text = DiscoveryProtocol::datagramText(datagram);
    QJsonDocument document;
    const bool decoded = DiscoveryProtocol::parseText(text, &document);
    const QJsonObject request = document.object().value(QLatin1String("request")).toObject();
    if (!decoded) {
        ++ignored;
        out << "ignored from " << origin << ": not Base64 JSON (" << datagram.size()
            << " bytes): " << printable(datagram.left(200), true) << Qt::endl;
        return;
    }
    if (request.value(QLatin1String("cmd")).toString() != DiscoveryProtocol::command()) {
        ++ignored;
        out << "ignored from " << origin << ": not a discovery request: " << printable(text)
            << Qt::endl;
        return;
    }
    if (limitReached()) {
        ++ignored;
        out << "ignored from " << origin << ": request limit reached: " << printable(text)
            << Qt::endl;
        return;
    }

    ++requests;
    out << "request from " << origin << ' ' << printable(text) << Qt::endl;
    RequestEcho echo;
    echo.hostId = request.value(QLatin1String("hostid")).toString();
    echo.seq = request.value(QLatin1String("seq"));
    answer(echo, from);
}

void DeviceFleet::answer(const RequestEcho &echo, const sockaddr_in &requester)
{
    const int request = requests;
    const qint64 now = sender.clock();
    if (firstRequestAt < 0)
        firstRequestAt = now;
    QRandomGenerator rng(options.seed ^ (quint32(request) * 0x9E3779B9u));
    // Before the fleet's own replies are planned: a fleet with none may
    // otherwise be done with this request before its floods have begun.
    if (request == 1)
        startFloods(echo, requester);

    Outgoing blank;
    blank.destination = replyDestination(request, requester);
    blank.request = request;
    blank.multicast = toGroup(request);
    QVector<Outgoing> onTime;
    QVector<Outgoing> late;
    plan(echo, blank, rng, &onTime, &late);
    shuffle(onTime, rng);

    const auto jitter = [&]() -> qint64 {
        return options.jitterMs > 0
            ? qint64(rng.bounded(quint32(options.jitterMs) * 1000 + 1)) * 1000
            : 0;
    };
    // Counted from here, not from the request: building thousands of replies
    // takes a while, and the spread is to hold in full.
    const qint64 start = sender.clock();
    const qint64 spread = qint64(options.spreadMs) * 1000000;
    for (int i = 0; i < onTime.size(); ++i)
        sender.schedule(start + spread * i / onTime.size() + jitter(), onTime[i]);
    const qint64 lateStart = qMax(start, firstRequestAt + qint64(options.lateAfterMs) * 1000000);
    for (const Outgoing &item : std::as_const(late))
        sender.schedule(lateStart + jitter(), item);

    Progress &entry = progress[request];
    entry.total = onTime.size() + late.size();
    entry.seq = echo.seq.toInt();
    if (entry.total == 0)
        requestDone(request);
}

bool DeviceFleet::toGroup(int request) const
{
    return options.route == ReplyRoute::Multicast
        || (options.route == ReplyRoute::Mixed && request % 2 == 0);
}

sockaddr_in DeviceFleet::replyDestination(int request, const sockaddr_in &requester) const
{
    in_addr group;
    SocketLayer::parseIpv4(DiscoveryProtocol::multicastGroup(), &group);
    return endpoint(toGroup(request) ? group : requester.sin_addr, DiscoveryProtocol::replyPort);
}

void DeviceFleet::startFloods(const RequestEcho &echo, const sockaddr_in &requester)
{
    const qint64 longest = qint64(FleetOptions::maxFloodSeconds) * 1000000000;
    if (options.floodForeignSeconds > 0) {
        // A second tool's fleet: devices of their own, a few hundred kinds of
        // reply sent over and over.
        constexpr int foreignDevices = 256;
        constexpr int foreignSize = 2048;
        DeviceGenerator generator(options.seed ^ 0xF0E1D2C3u);
        const QVector<Model> models = options.mix.spread(foreignDevices, generator.random());
        QVector<QByteArray> replies;
        replies.reserve(foreignDevices);
        for (const Model model : models)
            replies.append(ReplyBuilder::foreign(generator.make(model), echo, foreignSize));

        in_addr group;
        SocketLayer::parseIpv4(DiscoveryProtocol::multicastGroup(), &group);
        QVector<sockaddr_in> destinations;
        if (options.floodRoute != FloodRoute::Address)
            destinations.append(endpoint(group, DiscoveryProtocol::replyPort));
        if (options.floodRoute != FloodRoute::Group)
            destinations.append(endpoint(requester.sin_addr, DiscoveryProtocol::replyPort));
        foreignFlood.start(
            [replies](quint64 i) { return replies[int(i % quint64(replies.size()))]; },
            destinations, 0, qMin(longest, qint64(options.floodForeignSeconds) * 1000000000));
    }
    if (options.forgeCount > 0) {
        forgedFlood.start(
            [this, echo](quint64 i) {
                return ReplyBuilder::datagram(forgedTexts[int(i)], forgedDevice(int(i)).id, echo);
            },
            { replyDestination(1, requester) }, quint64(options.forgeCount), longest);
    }
}

void DeviceFleet::plan(const RequestEcho &echo, const Outgoing &blank, QRandomGenerator &rng,
                       QVector<Outgoing> *onTime, QVector<Outgoing> *late)
{
    const auto outgoing = [&](const QByteArray &payload, int kind, const SimDevice *listedDevice) {
        Outgoing item = blank;
        item.payload = payload;
        item.kind = kind;
        item.listedDevice = listedDevice;
        return item;
    };

    onTime->reserve(roster.fleet.size() + options.bad.total());
    for (int i = 0; i < roster.fleet.size(); ++i) {
        const SimDevice &device = roster.fleet[i];
        onTime->append(
            outgoing(ReplyBuilder::datagram(deviceTexts[i], device.id, echo), -1, &device));
    }

    const SimDevice noDevice;
    for (int k = 0; k < Misbehaviour::KindCount; ++k) {
        const auto kind = Misbehaviour::Kind(k);
        for (int j = 0; j < options.bad[kind]; ++j) {
            const SimDevice *device = kind == Misbehaviour::Repeat
                ? &roster.fleet[j % roster.fleet.size()]
                : Roster::carriesOwnDevice(kind) ? &roster.extras[kind][j]
                                                 : &noDevice;
            const QByteArray payload = ReplyBuilder::misbehaving(kind, *device, echo, j, rng);
            if (payload.isEmpty()) {
                if (skippedPerKind[kind]++ == 0) {
                    qWarning("%s: cannot be built for host identifier \"%s\"; not sent",
                             qPrintable(Misbehaviour::name(kind)), qPrintable(echo.hostId));
                }
                continue;
            }
            const Outgoing item = outgoing(payload, kind,
                                           Misbehaviour::isAccepted(kind) ? device : nullptr);
            (kind == Misbehaviour::Late ? late : onTime)->append(item);
        }
    }
}

void DeviceFleet::countSent(const Outgoing &item)
{
    ++(item.multicast ? multicastCount : unicastCount);
    if (item.kind >= 0)
        ++sentPerKind[Misbehaviour::Kind(item.kind)];
    if (item.listedDevice && !listed.contains(item.listedDevice)) {
        listed.insert(item.listedDevice);
        listedInOrder.append(item.listedDevice);
    }

    Progress &entry = progress[item.request];
    const qint64 now = sender.clock();
    if (entry.firstSent < 0)
        entry.firstSent = now;
    entry.lastSent = now;
    if (++entry.done == entry.total)
        requestDone(item.request);
}

void DeviceFleet::countFailed(const Outgoing &item, int error)
{
    if (sender.failures() <= failuresShown) {
        qWarning("send to %s failed: %s%s", qPrintable(endpointText(item.destination)),
                 std::strerror(error),
                 sender.failures() == failuresShown ? " (further failures only counted)" : "");
    }
    if (++progress[item.request].done == progress[item.request].total)
        requestDone(item.request);
}

void DeviceFleet::reportRejected(const sockaddr_in &destination, int error)
{
    if (sender.rejections() <= failuresShown) {
        qWarning("reply to %s rejected: %s%s%s", qPrintable(endpointText(destination)),
                 std::strerror(error), error == ECONNREFUSED ? " (nothing listens there)" : "",
                 sender.rejections() == failuresShown ? " (further rejections only counted)" : "");
    }
}

void DeviceFleet::requestDone(int request)
{
    const Progress entry = progress.take(request);
    const double ms = entry.firstSent < 0 ? 0 : (entry.lastSent - entry.firstSent) / 1e6;
    out << "answered request " << request << " (seq " << entry.seq << "): " << entry.total
        << " datagrams in " << QString::number(ms, 'f', 1) << " ms" << Qt::endl;

    finishIfDone();
}

void DeviceFleet::finishIfDone()
{
    // Only once every request's datagrams are out: a request that needs none
    // may come while an earlier one's are still being sent. Queued, as this
    // can run inside the listener's, the sender's or a flood's signal.
    if (limitReached() && progress.isEmpty() && !foreignFlood.isRunning()
        && !forgedFlood.isRunning())
        QTimer::singleShot(0, this, &DeviceFleet::finish);
}

bool DeviceFleet::limitReached() const
{
    return options.maxRequests > 0 && requests >= options.maxRequests;
}

void DeviceFleet::finish()
{
    if (finishing)
        return;
    finishing = true;
    exitTimer.stop();
    listener.close();
    foreignFlood.stop();
    forgedFlood.stop();

    const bool written = writeExpectFile();
    if (options.floodForeignSeconds > 0 || options.forgeCount > 0)
        out << floodSummary() << Qt::endl;
    out << summary() << Qt::endl;
    emit finished(written ? 0 : 1);
}

bool DeviceFleet::writeExpectFile()
{
    if (options.expectFile.isEmpty())
        return true;
    QSaveFile file(options.expectFile);
    if (file.open(QIODevice::WriteOnly)) {
        for (const SimDevice *device : std::as_const(listedInOrder))
            file.write(device->key() + '\n');
    }
    if (!file.commit()) {
        qWarning("cannot write %s: %s", qPrintable(options.expectFile),
                 qPrintable(file.errorString()));
        return false;
    }
    return true;
}

QString DeviceFleet::floodSummary() const
{
    QString line = QStringLiteral("flood:");
    const struct
    {
        const char *name;
        const Flooder &flood;
    } floods[] = { { "foreign", foreignFlood }, { "forged", forgedFlood } };
    for (const auto &f : floods) {
        line += QStringLiteral(" %1_sent=%2 %1_s=%3 %1_per_s=%4 %1_failed=%5 %1_waits=%6")
                    .arg(QLatin1String(f.name))
                    .arg(f.flood.sent())
                    .arg(f.flood.seconds(), 0, 'f', 2)
                    .arg(f.flood.rate(), 0, 'f', 0)
                    .arg(f.flood.failed())
                    .arg(f.flood.waits());
    }
    return line;
}

QString DeviceFleet::summary() const
{
    QString line = QStringLiteral("fleet: requests=%1 ignored=%2 sent=%3 unicast=%4 multicast=%5 "
                                  "retries=%6 rejected=%7 failed=%8 unsent=%9")
                       .arg(requests)
                       .arg(ignored)
                       .arg(unicastCount + multicastCount)
                       .arg(unicastCount)
                       .arg(multicastCount)
                       .arg(sender.retries())
                       .arg(sender.rejections())
                       .arg(sender.failures())
                       .arg(sender.pending());
    line += QStringLiteral(" valid_devices=%1 %2")
                .arg(listedInOrder.size())
                .arg(modelCounts(listedInOrder));
    for (int k = 0; k < Misbehaviour::KindCount; ++k) {
        const auto kind = Misbehaviour::Kind(k);
        line += QStringLiteral(" %1=%2").arg(Misbehaviour::name(kind)).arg(sentPerKind[kind]);
    }
    line += QStringLiteral(" skipped=%1").arg(skippedPerKind.total());
    return line;
}

} // namespace Fleet
