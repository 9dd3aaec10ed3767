// SPDX-License-Identifier: MIT
#ifndef ROSTER_H
#define ROSTER_H

#include "misbehaviour.h"
#include "simdevice.h"

#include <array>

namespace Fleet {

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
                       const Misbehaviour::Counts &bad);

    static bool carriesOwnDevice(Misbehaviour::Kind kind);
};

} // namespace Fleet

#endif // ROSTER_H
