// SPDX-License-Identifier: MIT
#include "deviceinfo.h"

#include <QDebug>

// Compares, hashes and prints device records. Full equality builds on isSameDevice(), which leaves
// out typeName and deviceJson, so two records that differ only in those are the same device yet
// not equal.
bool operator==(const DEVICEINFO &a, const DEVICEINFO &b)
{
    return isSameDevice(a, b) && a.typeName == b.typeName && a.deviceJson == b.deviceJson;
}

bool isSameDevice(const DEVICEINFO &a, const DEVICEINFO &b)
{
    return a.id == b.id && a.httpport == b.httpport && a.alias == b.alias
        && a.devtype == b.devtype && a.devaddr == b.devaddr && a.devmac == b.devmac
        && a.devgateway == b.devgateway && a.devnetmask == b.devnetmask
        && a.version == b.version && a.chip == b.chip;
}

// Must hash no field that isSameDevice() does not compare, or the same device could get two hashes
// and be missed in a lookup. A field added there can be added here as well.
uint qHash(const DeviceIdentity &key, uint seed)
{
    const DEVICEINFO &d = key.device;
    QtPrivate::QHashCombine combine;
    seed = combine(seed, d.id);
    seed = combine(seed, d.httpport);
    seed = combine(seed, d.alias);
    seed = combine(seed, d.devtype);
    seed = combine(seed, d.devaddr);
    seed = combine(seed, d.devmac);
    seed = combine(seed, d.devgateway);
    seed = combine(seed, d.devnetmask);
    seed = combine(seed, d.version);
    seed = combine(seed, d.chip);
    return seed;
}

QDebug operator<<(QDebug debug, const DEVICEINFO &d)
{
    // Puts the caller's spacing back on return, which nospace() would otherwise leave changed.
    QDebugStateSaver saver(debug);
    debug.nospace() << "DEVICEINFO(id=" << d.id << ", type=" << d.typeName
                    << ", alias=" << d.alias << ", mac=" << d.devmac
                    << ", addr=" << d.devaddr << ':' << d.httpport
                    << ", chip=" << d.chip << ", devtype=" << d.devtype
                    << ", fw=" << d.version << ')';
    return debug;
}
