// SPDX-License-Identifier: MIT
#ifndef FLEETOPTIONS_H
#define FLEETOPTIONS_H

#include "misbehaviour.h"
#include "roster.h"
#include "simdevice.h"

#include <QString>
#include <QStringList>

#include <netinet/in.h>

namespace Fleet {

enum class ReplyRoute { Unicast, Multicast, Mixed };
// Where foreign replies go: the group, the requester's address, or both in turn.
enum class FloodRoute { Group, Address, Both };

struct FleetOptions
{
    QString address;
    in_addr localAddress {};
    int count = 10;
    ModelMix mix;
    quint32 seed = 1;
    ReplyRoute route = ReplyRoute::Unicast;
    int spreadMs = 0;
    int jitterMs = 0;
    int maxRequests = 0; // 0: no limit
    int exitAfterMs = 60000;
    int lateAfterMs = 10000;
    Misbehaviour::Counts bad;
    QString expectFile;
    int floodForeignSeconds = 0; // 0: no flood
    FloodRoute floodRoute = FloodRoute::Group;
    int forgeCount = 0;
    SiteChange change;
    // Every fleet device reports address as its own, as a device on that
    // address alone would: one device a fleet, several on one address.
    bool ownAddress = false;
    // Every fleet device's name, where given.
    QString alias;

    // No flood lasts longer, whatever it is asked for.
    static constexpr int maxFloodSeconds = 120;
};

enum class ParseOutcome { Run, Help, Error };

// arguments as QCoreApplication::arguments() gives them. On Help, message
// holds the help text; on Error, what is wrong.
ParseOutcome parseArguments(const QStringList &arguments, FleetOptions *options, QString *message);

QString routeName(ReplyRoute route);

} // namespace Fleet

#endif // FLEETOPTIONS_H
