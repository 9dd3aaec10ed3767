// SPDX-License-Identifier: MIT
#ifndef FIRMWARESUMMARY_H
#define FIRMWARESUMMARY_H

#include "core/list/devicewarnings.h"
#include "core/list/founddevice.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

// The firmware of a list's devices, model by model: the versions found and
// how many devices run each, and which devices are not on the version
// their model should run. That is the site's target for the model where it
// names one, else the version most of the model's devices run; where two
// versions tie for most, none is, and no device of that model is marked
// until one version leads. Kept up to date as each device is appended, so
// that a list growing one reply at a time is told which rows changed.
class FirmwareSummary
{
public:
    struct Version
    {
        QString firmware;
        int devices = 0;
    };
    struct Model
    {
        QString model;
        int devices = 0;
        // Most devices first; of as many, in ascending order of their text.
        QList<Version> versions;
        // What its devices should run; empty on a tie without a target.
        QString expected;
        bool fromTarget = false;
        // Devices not on expected.
        int drifting = 0;
    };

    // targets: by model label (DeviceClassifier::label()), as a site holds them.
    explicit FirmwareSummary(const QMap<QString, QString> &targets = {});

    // The summary of a whole list at once.
    static FirmwareSummary of(const QList<FoundDevice> &found,
                              const QMap<QString, QString> &targets = {});

    // Appends device as row size(). Returns the rows whose mark changed by
    // it (this row among them when it is marked), in ascending order: when
    // a version takes the lead, or ties it, every row of that model may.
    QList<int> append(const DEVICEINFO &device);

    int size() const { return int(m_rows.size()); }
    bool drifts(int row) const;
    int drifting() const { return m_drifting; }
    // Row's warning, empty unless it drifts: "firmware V1.2.1, while 14
    // other TVX100R(RX) run V1.5.22", or the site's target named.
    QString warning(int row) const;

    // Every model with a device, in ascending order of its label.
    QList<Model> models() const;
    // One line per model for a person: "TVX100R(RX): V1.5.22 on 14, V1.2.1
    // on 1 (expected V1.5.22, the most common)".
    QStringList summaryLines() const;

    // The drifting devices grouped as DeviceWarnings groups its causes
    // (Cause::FirmwareDrift): one group per model, its text for one device
    // warning(), for more what they share. Rows are positions in found,
    // which must be the list appended, in order.
    QList<DeviceWarnings::Group> groups(const QList<FoundDevice> &found) const;

    // The model a device counts under: its Type column's label, or
    // "unknown" where the classifier knows none, as the metrics name it.
    static QString modelOf(const DEVICEINFO &device);

private:
    struct Row
    {
        int model;
        int version;
    };
    struct ModelState
    {
        QString label;
        QString target;
        QVector<QString> versions;
        QHash<QString, int> versionIndex;
        QVector<QVector<int>> rows; // by version
        int most = 0; // devices of the leading version(s)
        int leader = -1; // the one leading version, or -1 on a tie
    };

    // Whether the devices on version of model are off what it should run,
    // with leader as its leading version: the one drift rule.
    static bool versionDrifts(const ModelState &model, int version, int leader);
    bool rowDrifts(const Row &row) const;
    // Adds device as the last row and counts it, judging no row; returns
    // its model's leading version before it.
    int tally(const DEVICEINFO &device);

    QMap<QString, QString> m_targets;
    QVector<ModelState> m_models;
    QHash<QString, int> m_modelIndex;
    QVector<Row> m_rows;
    int m_drifting = 0;
};

#endif // FIRMWARESUMMARY_H
