// SPDX-License-Identifier: MIT
#ifndef METRICSFILE_H
#define METRICSFILE_H

#include "core/list/devicelist.h"
#include "core/list/devicetracker.h"
#include "core/search/intaketally.h"
#include "core/net/receiverlimits.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class DiscoverySearch;

// A watch's state in Prometheus' text exposition format, for node_exporter's
// textfile collector: rewritten whole after every search, so that devices
// that are gone leave it. Every series carries the local address it was
// searched on ("interface"), so the files of several watches on one computer
// never name the same series. What a device reports only appears in label
// values, each made valid UTF-8, shown as on a terminal, bounded and escaped
// (labelValue()): no reply can break the file or add a series.
class MetricsFile
{
public:
    // The longest label value, in UTF-16 units, its cut marked by an ellipsis.
    static constexpr int maxLabelLength = 128;
    // The most firmware series of one model on one interface: the versions
    // of most devices each, past it the rest as one firmware_other_devices
    // series, so that replies can neither make a series per datagram nor
    // take the rest's labels.
    static constexpr int maxFirmwareSeries = 16;

    // What one search did, read when it ended.
    struct Search
    {
        QString interfaceAddress;
        // Every request of it left, and its receiver was receiving.
        bool succeeded = false;
        IntakeTally tally;
        IntakeCounters list;
        // Since its receiver was set up.
        ReceiverCounters receiver;

        static Search of(const DiscoverySearch &search);
    };

    explicit MetricsFile(const QString &path);

    QString path() const { return m_path; }

    // The firmware each model should run, by model label, as a site names it.
    void setFirmwareTargets(const QMap<QString, QString> &targets) { m_firmwareTargets = targets; }

    // The searches of one cycle and the events of the tracker's update()
    // after them: the last search's figures replaced, the totals added to.
    void cycleEnded(const QList<Search> &searches, const QList<DeviceTracker::Event> &events,
                    qint64 endedAtMsSinceEpoch);

    // The file's text: one device_info series per device the tracker
    // follows, then each interface's series, in a fixed order.
    QByteArray text(const DeviceTracker &tracker) const;

    // text() written to path() as FileWriter::write() writes (a whole file
    // or the old one kept, a link replaced, anything but a regular file
    // refused), readable by all (0644). False with the system's reason.
    bool write(const DeviceTracker &tracker, QString *error) const;

    // Writes bytes to path the same way; for text() and its benchmark.
    static bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error);

    // Text from outside as a label value between double quotes: lone
    // surrogates replaced (U+FFFD), OutsideText::escaped(), cut to
    // maxLabelLength, then backslash, double quote and line feed escaped.
    static QByteArray labelValue(const QString &text);
    // A HELP line's text: backslash and line feed escaped.
    static QByteArray helpText(const QString &text);

private:
    struct Interface
    {
        qint64 lastSearchMs = 0;
        bool lastSucceeded = false;
        DeviceChange::Counts lastChanges;
        quint64 searches = 0;
        quint64 failedSearches = 0;
        DeviceChange::Counts changes;
        quint64 refused[ReplyRefusal::ReasonCount] = {};
        quint64 unlisted = 0;
        ReceiverCounters receiver;
    };

    QString m_path;
    QMap<QString, QString> m_firmwareTargets;
    // By local address: the few of this computer, not from the network.
    QMap<QString, Interface> m_interfaces;
};

#endif // METRICSFILE_H
