// SPDX-License-Identifier: MIT
#ifndef SITEFILE_H
#define SITEFILE_H

#include "core/io/filewriter.h"
#include "core/list/devicelist.h"
#include "core/list/founddevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A site's record, one JSON document: its name and details, the devices
// expected there (a search saved into it, each device's own JSON object as
// Save writes it), where each device is mounted with a note, keyed by its
// MAC address so that both stay with it when its address changes, and a
// target firmware per model. Its reader and writer stand side by side here.
//
// It is read with the bounds of a saved list (SavedList: the file's size,
// a text's length, the keys of one device, the depth), refused where one is
// passed with the line named; a saved list of the tool's other forms opens
// as a site with no details, places or targets.
namespace SiteFile {

// The key that marks a site document, and the format it holds.
inline QString formatKey() { return QStringLiteral("siteFormat"); }
constexpr int formatVersion = 1;

// The longest detail (name, customer, address, contact, notes) and the
// longest room, rack or note, in characters: typed by a person, kept short
// enough that a report of the most devices stays a file a browser opens.
constexpr int maxDetailLength = 4096;
constexpr int maxPlaceLength = 1024;
// The most models given a target firmware.
constexpr int maxTargets = 64;

struct Details
{
    QString name;
    QString customer;
    QString address;
    QString contact;
    QString notes;

    bool operator==(const Details &o) const
    {
        return name == o.name && customer == o.customer && address == o.address
            && contact == o.contact && notes == o.notes;
    }
};

// Where a device is mounted, and what the operator noted about it.
struct Place
{
    QString room;
    QString rack;
    QString note;

    bool isEmpty() const { return room.isEmpty() && rack.isEmpty() && note.isEmpty(); }
    // "Room 2.14, rack A3" as the Location column shows it: the room and
    // the rack that are given, joined.
    QString location() const;
    bool operator==(const Place &o) const
    {
        return room == o.room && rack == o.rack && note == o.note;
    }
};

struct Site
{
    Details details;
    // The devices expected, in the order they were saved.
    QList<FoundDevice> expected;
    // By DeviceTracker::macKey() of the device's MAC; a device that reports
    // no MAC has no place.
    QMap<QString, Place> places;
    // By model label (DeviceClassifier::label()): the firmware its devices
    // should run.
    QMap<QString, QString> targets;

    Place placeOf(const DEVICEINFO &device) const;
    // Sets or, when place is empty, removes the place of device; false
    // where it reports no MAC.
    bool setPlace(const DEVICEINFO &device, const Place &place);
    // Gives found the location and note of its device's place.
    void place(FoundDevice *found) const;
    // found with each device's location and note from its place.
    QList<FoundDevice> placed(QList<FoundDevice> found) const;
};

// The document: indented JSON, keys in ascending order, UTF-8.
QByteArray text(const Site &site);

// Reads a site, or a saved list (SavedList::parse()) as a site with no
// details, places or targets; name is what messages call the file. False
// with *error naming the file and the first bad line or entry, and *site
// untouched, when a bound is passed, a control character stands outside
// a JSON escape, an entry is not what its place in the document holds, or
// the format is newer than this tool reads.
bool parse(const QByteArray &bytes, const QString &name, Site *site, QString *error,
           int maxDevices = DeviceList::defaultLimit);

// parse() of the file at path, read as SavedList::read() reads a list.
bool read(const QString &path, Site *site, QString *error,
          int maxDevices = DeviceList::defaultLimit);

// read() of a regular file only (SavedList::readRegular()), as the window
// opens one: a pipe nobody writes cannot hold it.
bool readRegular(const QString &path, Site *site, QString *error,
                 int maxDevices = DeviceList::defaultLimit);

// Writes text() to path through FileWriter::write(), so that either the
// whole document is written or an old file there stays as it was.
bool write(const QString &path, const Site &site, FileError *error);

// The site kept, with found as its expected devices, as they were listed.
Site withExpected(Site site, const QList<FoundDevice> &found);

} // namespace SiteFile

#endif // SITEFILE_H
