// SPDX-License-Identifier: MIT
#include "core/list/firmwaresummary.h"

#include "core/discoverytranslation.h"
#include "core/list/deviceclassifier.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace {

// Counts a list's devices by model and firmware version and tells which are off the version their
// model should run. tally() records one device and updates its model's leading version; append()
// also re-judges the marks this may change, while of() tallies a whole list first and judges once
// at the end. Models, versions and rows are indexes into vectors that only grow, so a row keeps
// the number it was appended with. versionDrifts() is the one rule behind the marks, the counts
// and the texts, and models() and groups() work out their answers afresh from the tallies on each
// call.
QString count(qsizetype n) { return QLocale(QLocale::English).toString(qlonglong(n)); }

QString tr(const char *text) { return QCoreApplication::translate("FirmwareSummary", text); }

// The context given here has to match the one in the QT_TRANSLATE_N_NOOP() marks of the texts
// passed in, as a translation is looked up by context and source text together.
QString counted(const char *text, qsizetype n)
{
    return DiscoveryTranslation::counted("FirmwareSummary", text, quint64(n));
}

// A version as told; a device may report none.
QString versionText(const QString &firmware)
{
    return firmware.isEmpty() ? tr("(none)") : firmware;
}

} // namespace

FirmwareSummary::FirmwareSummary(const QMap<QString, QString> &targets)
    : m_targets(targets)
{ }

FirmwareSummary FirmwareSummary::of(const QList<FoundDevice> &found,
                                    const QMap<QString, QString> &targets)
{
    // Counted first and judged once: judged on each arrival, a list whose
    // versions take the lead in turn would judge every row again each time.
    FirmwareSummary summary(targets);
    summary.m_rows.reserve(found.size());
    for (const FoundDevice &f : found)
        summary.tally(f.device);
    // Each leader is final by now, so one pass is enough: for versions A, B, B without a target, A
    // led at first, yet only row 0 is counted as drifting.
    for (const Row &row : std::as_const(summary.m_rows)) {
        if (summary.rowDrifts(row))
            ++summary.m_drifting;
    }
    return summary;
}

QString FirmwareSummary::modelOf(const DEVICEINFO &device)
{
    const DeviceClassifier::Kind kind = DeviceClassifier::classify(device.chip, device.devtype);
    return kind == DeviceClassifier::Unknown ? QStringLiteral("unknown")
                                             : DeviceClassifier::label(kind);
}

// version and leader are indexes into model.versions. A target decides alone, by exact text, so a
// whole model drifts when none of its devices runs it. Without a target, a leader of -1 marks no
// version. The leader is passed in rather than read from model so that append() can also ask what
// held before the last device.
bool FirmwareSummary::versionDrifts(const ModelState &model, int version, int leader)
{
    if (!model.target.isEmpty())
        return model.versions.at(version) != model.target;
    return leader >= 0 && version != leader;
}

bool FirmwareSummary::rowDrifts(const Row &row) const
{
    const ModelState &model = m_models.at(row.model);
    return versionDrifts(model, row.version, model.leader);
}

bool FirmwareSummary::drifts(int row) const { return rowDrifts(m_rows.at(row)); }

int FirmwareSummary::tally(const DEVICEINFO &device)
{
    const QString label = modelOf(device);
    auto modelIt = m_modelIndex.constFind(label);
    if (modelIt == m_modelIndex.constEnd()) {
        ModelState state;
        state.label = label;
        // Copied once, when the model's first device arrives; a model without a target gets an
        // empty string, which the drift rule reads as none.
        state.target = m_targets.value(label);
        // The size before the append below is the position the new state will take.
        modelIt = m_modelIndex.insert(label, int(m_models.size()));
        m_models << state;
    }
    // Taken only after the append above, which may move the vector's elements and would leave an
    // earlier reference dangling.
    ModelState &model = m_models[*modelIt];
    auto versionIt = model.versionIndex.constFind(device.version);
    if (versionIt == model.versionIndex.constEnd()) {
        versionIt = model.versionIndex.insert(device.version, int(model.versions.size()));
        model.versions << device.version;
        model.rows << QVector<int>();
    }
    const int row = int(m_rows.size());
    const Row added { *modelIt, *versionIt };
    m_rows << added;
    model.rows[added.version] << row;

    const int oldLeader = model.leader;
    const int devices = int(model.rows.at(added.version).size());
    // Counts rise by one, so a version has to tie the leader before it can pass it. For A, A, B,
    // B, A the leader goes A, A, A, none, A: the second B equals most (2) and clears it, the third
    // A exceeds it.
    if (devices > model.most) {
        model.most = devices;
        model.leader = added.version;
    } else if (devices == model.most) {
        model.leader = -1;
    }
    return oldLeader;
}

QList<int> FirmwareSummary::append(const DEVICEINFO &device)
{
    const int oldLeader = tally(device);
    const int row = int(m_rows.size()) - 1;
    const Row added = m_rows.at(row);
    const ModelState &model = m_models.at(added.model);

    QList<int> changed;
    // With a target the lead does not matter, and with the same leader the earlier marks still
    // hold, so only the new row can change.
    if (!model.target.isEmpty() || model.leader == oldLeader) {
        if (rowDrifts(added)) {
            ++m_drifting;
            changed << row;
        }
        return changed;
    }
    // The lead changed: the marks of every row of the model are judged
    // again, the new row as one that had none.
    for (int v = 0; v < model.versions.size(); ++v) {
        // After A, A, B without a target, row 2 is marked. A second B makes a tie: row 2 loses its
        // mark, m_drifting falls from 1 to 0 and the result is {2}. A third A then takes the lead
        // and marks rows 2 and 3.
        const bool was = versionDrifts(model, v, oldLeader);
        const bool is = versionDrifts(model, v, model.leader);
        for (int r : model.rows.at(v)) {
            const bool before = r != row && was;
            if (before == is)
                continue;
            m_drifting += is ? 1 : -1;
            changed << r;
        }
    }
    // Rows were gathered version by version, ascending only within each, while callers are
    // promised ascending order overall.
    std::sort(changed.begin(), changed.end());
    return changed;
}

QString FirmwareSummary::warning(int row) const
{
    const Row &r = m_rows.at(row);
    if (!rowDrifts(r))
        return QString();
    const ModelState &model = m_models.at(r.model);
    const QString firmware = versionText(model.versions.at(r.version));
    if (!model.target.isEmpty())
        return tr("firmware %1, while the site's target for %2 is %3")
            .arg(firmware, model.label, model.target);
    // A row that drifts without a target implies a leader of 0 or more, so the lookups by leader
    // stay in range. The number told is that of the leader's devices, not of the drifting ones.
    return counted(QT_TRANSLATE_N_NOOP("FirmwareSummary", "firmware %1, while %n other %2 run %3"),
                   model.rows.at(model.leader).size())
        .arg(firmware, model.label, versionText(model.versions.at(model.leader)));
}

QList<FirmwareSummary::Model> FirmwareSummary::models() const
{
    QList<Model> result;
    for (const ModelState &state : m_models) {
        Model model;
        model.model = state.label;
        for (int v = 0; v < state.versions.size(); ++v) {
            model.versions << Version { state.versions.at(v), int(state.rows.at(v).size()) };
            model.devices += int(state.rows.at(v).size());
        }
        // Only the copy in the result is sorted. The versions in state must keep their order,
        // since rows, versionIndex and leader refer to them by position.
        std::sort(model.versions.begin(), model.versions.end(),
                  [](const Version &a, const Version &b) {
                      if (a.devices != b.devices)
                          return a.devices > b.devices;
                      return a.firmware < b.firmware;
                  });
        model.fromTarget = !state.target.isEmpty();
        model.expected = model.fromTarget ? state.target
            : state.leader >= 0           ? state.versions.at(state.leader)
                                          : QString();
        // Devices on one version share one mark, so whole versions are added up instead of single
        // rows. This walks state, whose positions versionDrifts() expects, not the sorted copy.
        for (int v = 0; v < state.versions.size(); ++v) {
            if (versionDrifts(state, v, state.leader))
                model.drifting += int(state.rows.at(v).size());
        }
        result << model;
    }
    std::sort(result.begin(), result.end(),
              [](const Model &a, const Model &b) { return a.model < b.model; });
    return result;
}

QStringList FirmwareSummary::summaryLines() const
{
    QStringList lines;
    for (const Model &model : models()) {
        QStringList versions;
        for (const Version &version : model.versions)
            versions << tr("%1 on %2").arg(versionText(version.firmware), count(version.devices));
        const QString expected = model.expected.isEmpty() ? tr("no version runs on most of them")
            : model.fromTarget ? tr("expected %1, the site's target").arg(model.expected)
                               : tr("expected %1, the most common").arg(model.expected);
        // One arg() call fills in the three texts together, so a percent sign in a version that a
        // device reports is not taken for another place marker.
        lines << tr("firmware of %1: %2 (%3)")
                     .arg(model.model, versions.join(QStringLiteral(", ")), expected);
    }
    return lines;
}

QList<DeviceWarnings::Group> FirmwareSummary::groups(const QList<FoundDevice> &found) const
{
    // One list per model, at the model's own index; walking the rows in order leaves each list
    // ascending, as Group::members requires.
    QVector<QList<int>> byModel(m_models.size());
    for (int row = 0; row < m_rows.size(); ++row) {
        if (rowDrifts(m_rows.at(row)))
            byModel[m_rows.at(row).model] << row;
    }
    QList<DeviceWarnings::Group> told;
    for (int m = 0; m < m_models.size(); ++m) {
        const QList<int> &members = byModel.at(m);
        if (members.isEmpty())
            continue;
        const ModelState &model = m_models.at(m);
        QString text;
        // A single device gets the same text as its own warning(), so both places tell it alike.
        if (members.size() == 1) {
            text = warning(members.constFirst());
        } else if (!model.target.isEmpty()) {
            text = counted(QT_TRANSLATE_N_NOOP("FirmwareSummary",
                                               "%n %1 do not run %2, the site's target: %3"),
                           members.size())
                       .arg(model.label, model.target, DeviceWarnings::someDevices(found, members));
        } else {
            // Two of them at least, or warning() tells the one: the others may be one.
            text = counted(QT_TRANSLATE_N_NOOP("FirmwareSummary",
                                               "%1 %2 do not run %3, which %n others run: %4"),
                           model.rows.at(model.leader).size())
                       .arg(count(members.size()), model.label,
                            versionText(model.versions.at(model.leader)),
                            DeviceWarnings::someDevices(found, members));
        }
        told << DeviceWarnings::Group { DeviceWarnings::Cause::FirmwareDrift, members, text };
    }
    // The sort is stable, so models with equally many drifting devices stay in the order in which
    // they first appeared in the list.
    std::stable_sort(told.begin(), told.end(),
                     [](const DeviceWarnings::Group &a, const DeviceWarnings::Group &b) {
                         return a.members.size() > b.members.size();
                     });
    return told;
}
