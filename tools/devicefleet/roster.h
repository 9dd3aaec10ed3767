// SPDX-License-Identifier: MIT
#ifndef ROSTER_H
#define ROSTER_H

#include "misbehaviour.h"
#include "simdevice.h"

#include <array>

namespace Fleet {

// The fleet as it is found on a later visit to the site: the first removed
// devices gone, the next upgraded ones on newer firmware, the next moved
// ones on new addresses, added new ones.
// Every other device is as it was, so a list saved before compares cleanly.
struct SiteChange
{
    int added = 0;
    int removed = 0;
    int upgraded = 0;
    // After the upgraded ones: given a new address, as DHCP may on a later visit.
    int moved = 0;

    // "add=1,remove=1,firmware=1,address=1" (any of them, in any order).
    static bool parse(const QString &text, SiteChange *change, QString *error);
};

// Everyone who answers: the fleet proper and, for each misbehaviour class
// that carries a device, the extra devices its replies describe. Refused
// classes get devices of their own, named after the class, so a tool that
// wrongly accepts one shows a row that says why.
struct Roster
{
    QVector<SimDevice> fleet;
    std::array<QVector<SimDevice>, Misbehaviour::KindCount> extras;

    // The fleet depends only on count, mix and seed, so adding misbehaviour
    // leaves it unchanged.
    static Roster make(int count, const ModelMix &mix, quint32 seed,
                       const Misbehaviour::Counts &bad, const SiteChange &change = SiteChange());

    static bool carriesOwnDevice(Misbehaviour::Kind kind);
};

} // namespace Fleet

#endif // ROSTER_H
