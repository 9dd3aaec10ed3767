// SPDX-License-Identifier: MIT
#include "fleetoptions.h"

#include "core/net/socketlayer.h"

#include <QCommandLineParser>

#include <limits>

namespace Fleet {

namespace {

const char description[] =
    "Simulates a fleet of discovery devices (transmitters, receivers and wall-plate\n"
    "transmitters) so the discovery tool can be tried without hardware.\n"
    "\n"
    "It joins 239.255.255.250 on the interface that owns --address, and answers every\n"
    "discovery request sent to port 8002 there with one reply per simulated device,\n"
    "sent to port 8003. Each request is printed as one line, decoded:\n"
    "  request from 10.77.0.1:8002 {\"request\":{...}}\n"
    "and a summary line starting with \"fleet:\" is printed on exit.\n"
    "\n"
    "Run it only on a private network: scripts/dev/lab.sh puts it in a network namespace\n"
    "(lab.sh run-fleet ARGS, or lab.sh demo for the fleet and the tool together).";

const char epilog[] =
    "\n"
    "Misbehaviour classes for --bad CLASS=COUNT[,CLASS=COUNT...], counts per request\n"
    "(a class alone means 1, \"all\" sets every class):\n"
    "%1"
    "A correct tool accepts the replies of the classes marked + (a repeat adds no row,\n"
    "a changed device adds one) and refuses all others. Devices carried by misbehaving\n"
    "replies are named after their class (\"wronghost-1\", \"late-2\"), so a wrongly\n"
    "listed one explains itself.\n"
    "\n"
    "Examples:\n"
    "  devicefleet --address 10.77.0.2 --count 40 --mix 2,2,1 --reply-to mixed\n"
    "  devicefleet --address 10.77.0.2 --count 10000 --spread 100 --max-requests 4\n"
    "  devicefleet --address 10.77.0.2 --bad all --late-after 12000 --expect-file list.txt\n"
    "  devicefleet --address 10.77.0.2 --count 0 --flood-foreign 30 --flood-to both\n"
    "  devicefleet --address 10.77.0.2 --count 0 --forge 200000\n"
    "  devicefleet --address 10.77.0.11 --count 1 --seed 11 --own-address\n"
    "\n"
    "Floods (--flood-foreign, --forge) are sent back to back with no pacing, from the\n"
    "first request on, and always end by themselves: a foreign flood after its\n"
    "SECONDS, forged replies once all are out, both within %2 s and at --exit-after.\n"
    "A line starting with \"flood:\" on exit tells how many datagrams each sent and\n"
    "at what rate. Forged devices are left out of --expect-file.\n";

bool toInt(const QCommandLineParser &parser, const QString &name, int low, int high, int *value,
           QString *error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int parsed = parser.value(name).toInt(&ok);
    if (!ok || parsed < low || parsed > high) {
        *error =
            QStringLiteral("--%1 must be a whole number from %2 to %3").arg(name).arg(low).arg(high);
        return false;
    }
    *value = parsed;
    return true;
}

QString classList()
{
    QString text;
    for (int k = 0; k < Misbehaviour::KindCount; ++k) {
        const auto kind = Misbehaviour::Kind(k);
        text += QStringLiteral("  %1 %2 %3\n")
                    .arg(Misbehaviour::isAccepted(kind) ? QLatin1Char('+') : QLatin1Char(' '))
                    .arg(Misbehaviour::name(kind), -14)
                    .arg(Misbehaviour::description(kind));
    }
    return text;
}

} // namespace

QString routeName(ReplyRoute route)
{
    switch (route) {
    case ReplyRoute::Unicast:
        return QStringLiteral("unicast");
    case ReplyRoute::Multicast:
        return QStringLiteral("multicast");
    case ReplyRoute::Mixed:
        break;
    }
    return QStringLiteral("mixed");
}

ParseOutcome parseArguments(const QStringList &arguments, FleetOptions *options, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(description));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    parser.addOptions({
        { QStringLiteral("address"),
          QStringLiteral("Local IPv4 address whose interface the fleet listens and answers "
                         "on. Required."),
          QStringLiteral("A") },
        { QStringLiteral("count"),
          QStringLiteral("Number of well-behaved devices, 0 to 50000 (default 10)."),
          QStringLiteral("N") },
        { QStringLiteral("mix"),
          QStringLiteral("Model weights tx,rx,wtx, e.g. 2,1,1, or named, e.g. tx=3,wtx=1 "
                         "(default 1,1,1). Models are split in exactly these proportions."),
          QStringLiteral("T,R,W") },
        { QStringLiteral("seed"),
          QStringLiteral("Seed for ids, MAC addresses, 10.78.x.y addresses, firmware and "
                         "random bytes; the same seed gives the same fleet (default 1)."),
          QStringLiteral("S") },
        { QStringLiteral("reply-to"),
          QStringLiteral("unicast: to the requester's address, port 8003; multicast: to "
                         "239.255.255.250:8003; mixed: alternate per request, starting "
                         "with unicast (default unicast)."),
          QStringLiteral("ROUTE") },
        { QStringLiteral("spread"),
          QStringLiteral("Spread the replies to one request evenly over MS milliseconds; 0 "
                         "sends them as fast as possible (default 0)."),
          QStringLiteral("MS") },
        { QStringLiteral("jitter"),
          QStringLiteral("Random extra delay of 0 to MS milliseconds per reply (default 0)."),
          QStringLiteral("MS") },
        { QStringLiteral("bad"),
          QStringLiteral("Misbehaving replies per request, see below (default none)."),
          QStringLiteral("LIST") },
        { QStringLiteral("late-after"),
          QStringLiteral("The \"late\" devices answer no earlier than MS milliseconds after "
                         "the first request (default 10000)."),
          QStringLiteral("MS") },
        { QStringLiteral("max-requests"),
          QStringLiteral("Answer K requests, then exit once their replies are out "
                         "(default 0: no limit)."),
          QStringLiteral("K") },
        { QStringLiteral("exit-after"),
          QStringLiteral("Exit after MS milliseconds in any case; replies not yet sent are "
                         "counted as unsent (default 60000)."),
          QStringLiteral("MS") },
        { QStringLiteral("flood-foreign"),
          QStringLiteral("From the first request on, for SECONDS (1 to %1), send replies that "
                         "answer another host's search: correct in every other way, about "
                         "2 KB each, as fast as the link takes them.")
              .arg(FleetOptions::maxFloodSeconds),
          QStringLiteral("SECONDS") },
        { QStringLiteral("flood-to"),
          QStringLiteral("Where the foreign replies go: group (239.255.255.250:8003, as a "
                         "second tool's devices answer), address (the requester's address, "
                         "port 8003) or both in turn (default group)."),
          QStringLiteral("ROUTE") },
        { QStringLiteral("forge"),
          QStringLiteral("Answer the first request also with N forged replies (1 to %1), each "
                         "a different made-up device with the request's host identifier, "
                         "sent as fast as the link takes them, by --reply-to's route.")
              .arg(maxForged),
          QStringLiteral("N") },
        { QStringLiteral("change"),
          QStringLiteral("The same fleet on a later visit: remove=N leaves out its first N "
                         "devices, firmware=N gives the next N newer firmware, address=N "
                         "the next N new addresses, add=N adds N new devices; the rest stay "
                         "as they were (e.g. add=1,remove=1,firmware=1)."),
          QStringLiteral("LIST") },
        { QStringLiteral("own-address"),
          QStringLiteral("Every device reports --address as its own, with its /24 as netmask "
                         "and its .254 as gateway: with --count 1, a device that answers from "
                         "the address it reports; with more, devices on one address.") },
        { QStringLiteral("alias"),
          QStringLiteral("Every device's name (\"alias\"), as it is: long, shared or "
                         "hostile names for trying the tool."),
          QStringLiteral("TEXT") },
        { QStringLiteral("expect-file"),
          QStringLiteral("On exit, write the distinct devices that a correct tool lists from "
                         "the replies sent, one compact JSON \"device\" object per line."),
          QStringLiteral("PATH") },
    });

    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return ParseOutcome::Error;
    }
    if (parser.isSet(help)) {
        *message = parser.helpText()
            + QString::fromLatin1(epilog).arg(classList(),
                                              QString::number(FleetOptions::maxFloodSeconds));
        return ParseOutcome::Help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument \"%1\"")
                       .arg(parser.positionalArguments().constFirst());
        return ParseOutcome::Error;
    }

    FleetOptions result;
    result.address = parser.value(QStringLiteral("address"));
    if (result.address.isEmpty()) {
        *message = QStringLiteral("--address is required (the local IPv4 address to answer on)");
        return ParseOutcome::Error;
    }
    if (!SocketLayer::parseIpv4(result.address.toLatin1().constData(), &result.localAddress)) {
        *message = QStringLiteral("--address \"%1\" is not an IPv4 address").arg(result.address);
        return ParseOutcome::Error;
    }

    QString error;
    int seed = 1;
    const bool numbersOk = toInt(parser, QStringLiteral("count"), 0, 50000, &result.count, &error)
        && toInt(parser, QStringLiteral("seed"), 0, std::numeric_limits<int>::max(), &seed, &error)
        && toInt(parser, QStringLiteral("spread"), 0, 600000, &result.spreadMs, &error)
        && toInt(parser, QStringLiteral("jitter"), 0, 60000, &result.jitterMs, &error)
        && toInt(parser, QStringLiteral("late-after"), 0, 3600000, &result.lateAfterMs, &error)
        && toInt(parser, QStringLiteral("max-requests"), 0, 1000000, &result.maxRequests, &error)
        && toInt(parser, QStringLiteral("exit-after"), 1, 86400000, &result.exitAfterMs, &error)
        && toInt(parser, QStringLiteral("flood-foreign"), 1, FleetOptions::maxFloodSeconds,
                 &result.floodForeignSeconds, &error)
        && toInt(parser, QStringLiteral("forge"), 1, maxForged, &result.forgeCount, &error);
    if (!numbersOk) {
        *message = error;
        return ParseOutcome::Error;
    }
    result.seed = quint32(seed);

    if (parser.isSet(QStringLiteral("mix"))
        && !ModelMix::parse(parser.value(QStringLiteral("mix")), &result.mix, &error)) {
        *message = error;
        return ParseOutcome::Error;
    }

    const QString route = parser.value(QStringLiteral("reply-to"));
    if (route.isEmpty() || route == QLatin1String("unicast")) {
        result.route = ReplyRoute::Unicast;
    } else if (route == QLatin1String("multicast")) {
        result.route = ReplyRoute::Multicast;
    } else if (route == QLatin1String("mixed")) {
        result.route = ReplyRoute::Mixed;
    } else {
        *message = QStringLiteral("--reply-to must be unicast, multicast or mixed");
        return ParseOutcome::Error;
    }

    const QString floodRoute = parser.value(QStringLiteral("flood-to"));
    if (!floodRoute.isEmpty() && result.floodForeignSeconds == 0) {
        *message = QStringLiteral("--flood-to goes with --flood-foreign");
        return ParseOutcome::Error;
    }
    if (floodRoute.isEmpty() || floodRoute == QLatin1String("group")) {
        result.floodRoute = FloodRoute::Group;
    } else if (floodRoute == QLatin1String("address")) {
        result.floodRoute = FloodRoute::Address;
    } else if (floodRoute == QLatin1String("both")) {
        result.floodRoute = FloodRoute::Both;
    } else {
        *message = QStringLiteral("--flood-to must be group, address or both");
        return ParseOutcome::Error;
    }

    if (parser.isSet(QStringLiteral("bad"))
        && !Misbehaviour::parse(parser.value(QStringLiteral("bad")), &result.bad, &error)) {
        *message = QStringLiteral("--bad: ") + error;
        return ParseOutcome::Error;
    }
    if (result.count == 0
        && (result.bad[Misbehaviour::Repeat] > 0 || result.bad[Misbehaviour::Changed] > 0)) {
        *message = QStringLiteral("--bad repeat and changed work on fleet devices: --count must "
                                  "be at least 1");
        return ParseOutcome::Error;
    }
    result.ownAddress = parser.isSet(QStringLiteral("own-address"));
    result.alias = parser.value(QStringLiteral("alias"));
    if (parser.isSet(QStringLiteral("change"))
        && !SiteChange::parse(parser.value(QStringLiteral("change")), &result.change, &error)) {
        *message = QStringLiteral("--change: ") + error;
        return ParseOutcome::Error;
    }
    if (result.count + result.bad.total() + result.change.added > DeviceGenerator::capacity) {
        *message = QStringLiteral("at most %1 devices in all, misbehaving ones included")
                       .arg(DeviceGenerator::capacity);
        return ParseOutcome::Error;
    }

    result.expectFile = parser.value(QStringLiteral("expect-file"));
    *options = result;
    return ParseOutcome::Run;
}

} // namespace Fleet
