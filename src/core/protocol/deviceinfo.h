// SPDX-License-Identifier: MIT
#ifndef DEVICEINFO_H
#define DEVICEINFO_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class QDebug;

// One discovered device, as its reply described it.
struct DEVICEINFO
{
    qint32 id = -1;
    QString alias;
    QString devaddr;
    QString devmac;
    QString version;
    QString devtype;
    QString chip;
    QString typeName;
    QString devnetmask;
    QString devgateway;
    qint32 httpport = -1;
    // The reply's whole "device" object as compact JSON. Kept compact: indented,
    // a small deeply nested reply would grow a thousandfold in memory. The
    // export indents it (TextFormat::recordText()).
    QByteArray deviceJson;
};

bool operator==(const DEVICEINFO &a, const DEVICEINFO &b);
inline bool operator!=(const DEVICEINFO &a, const DEVICEINFO &b) { return !(a == b); }
QDebug operator<<(QDebug debug, const DEVICEINFO &device);

// A reply repeats a listed device when these ten fields agree; the model
// label and the raw JSON are not part of a device's identity.
bool isSameDevice(const DEVICEINFO &a, const DEVICEINFO &b);

// Hash-set wrapper around isSameDevice(), so the intake does not walk the
// whole list for every reply. Its qHash() is keyed (KeyedHash): replies
// cannot be made to collide on purpose and turn each lookup into a walk.
struct DeviceIdentity
{
    DEVICEINFO device;
};
inline bool operator==(const DeviceIdentity &a, const DeviceIdentity &b)
{
    return isSameDevice(a.device, b.device);
}
uint qHash(const DeviceIdentity &key, uint seed = 0);

#endif // DEVICEINFO_H
