// SPDX-License-Identifier: MIT
#include "core/protocol/deviceinfo.h"

#include "core/protocol/keyedhash.h"

#include <QDebug>

bool operator==(const DEVICEINFO &a, const DEVICEINFO &b)
{
    // Together with the ten identity fields these two cover the whole struct, so a changed raw
    // reply makes records unequal even for the same device.
    return isSameDevice(a, b) && a.typeName == b.typeName && a.deviceJson == b.deviceJson;
}

bool isSameDevice(const DEVICEINFO &a, const DEVICEINFO &b)
{
    return a.id == b.id && a.httpport == b.httpport && a.alias == b.alias && a.devtype == b.devtype
        && a.devaddr == b.devaddr && a.devmac == b.devmac && a.devgateway == b.devgateway
        && a.devnetmask == b.devnetmask && a.version == b.version && a.chip == b.chip;
}

uint qHash(const DeviceIdentity &key, uint seed)
{
    const DEVICEINFO &d = key.device;
    // Must use only fields that isSameDevice() compares: a further one could give equal devices
    // different hashes, and a set would then list both.
    const quint64 hash = KeyedHash()
                             .add(qint64(d.id))
                             .add(qint64(d.httpport))
                             .add(d.alias)
                             .add(d.devtype)
                             .add(d.devaddr)
                             .add(d.devmac)
                             .add(d.devgateway)
                             .add(d.devnetmask)
                             .add(d.version)
                             .add(d.chip)
                             .result();
    // Folds the upper half into the lower so that all 64 bits count: 0x0000000100000003 gives 3 ^
    // 1 = 2 before the seed.
    return uint(hash ^ (hash >> 32)) ^ seed;
}

QDebug operator<<(QDebug debug, const DEVICEINFO &d)
{
    // Restores the caller's spacing, which nospace() changes.
    QDebugStateSaver saver(debug);
    debug.nospace() << "DEVICEINFO(id=" << d.id << ", type=" << d.typeName << ", alias=" << d.alias
                    << ", mac=" << d.devmac << ", addr=" << d.devaddr << ':' << d.httpport
                    << ", chip=" << d.chip << ", devtype=" << d.devtype << ", fw=" << d.version
                    << ')';
    return debug;
}
