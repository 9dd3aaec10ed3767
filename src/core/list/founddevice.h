// SPDX-License-Identifier: MIT
#ifndef FOUNDDEVICE_H
#define FOUNDDEVICE_H

#include "core/protocol/deviceinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// A listed device with where it was found: the local address whose search
// listed it, the address its reply came from, and what looks wrong about it.
struct FoundDevice
{
    DEVICEINFO device;
    QString interfaceAddress;
    QString sender;
    QStringList warnings;
    // Addresses or MACs it shares with other devices (DeviceWarnings::
    // conflicts()): told once for a list, so kept apart from warnings.
    QStringList conflicts;
    // Where it is mounted and what the operator noted, from a site's record
    // (SiteFile): empty without a site.
    QString location;
    QString note;
};

inline QList<DEVICEINFO> recordsOf(const QList<FoundDevice> &found)
{
    QList<DEVICEINFO> records;
    records.reserve(found.size());
    for (const FoundDevice &f : found)
        records << f.device;
    return records;
}

#endif // FOUNDDEVICE_H
