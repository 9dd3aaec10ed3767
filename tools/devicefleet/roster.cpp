// SPDX-License-Identifier: MIT
#include "roster.h"

namespace Fleet {

bool Roster::carriesOwnDevice(Misbehaviour::Kind kind)
{
    return kind != Misbehaviour::Garbage && kind != Misbehaviour::Repeat;
}

bool SiteChange::parse(const QString &text, SiteChange *change, QString *error)
{
    SiteChange parsed;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList pair = part.split(QLatin1Char('='));
        bool ok = pair.size() == 2;
        const int value = ok ? pair.at(1).toInt(&ok) : 0;
        int *field = !ok                              ? nullptr
            : pair.at(0) == QLatin1String("add")      ? &parsed.added
            : pair.at(0) == QLatin1String("remove")   ? &parsed.removed
            : pair.at(0) == QLatin1String("firmware") ? &parsed.upgraded
            : pair.at(0) == QLatin1String("address")  ? &parsed.moved
                                                      : nullptr;
        if (!field || value < 0 || value > 1000) {
            *error = QStringLiteral(
                         "\"%1\" is not add=N, remove=N, firmware=N or address=N (N up to 1000)")
                         .arg(part);
            return false;
        }
        *field = value;
    }
    *change = parsed;
    return true;
}

Roster Roster::make(int count, const ModelMix &mix, quint32 seed, const Misbehaviour::Counts &bad,
                    const SiteChange &change)
{
    Roster roster;
    DeviceGenerator generator(seed);
    const QVector<Model> models = mix.spread(count, generator.random());
    roster.fleet.reserve(count);
    for (Model model : models)
        roster.fleet.append(generator.make(model));

    const Model rotation[] = { Model::Transmitter, Model::Receiver, Model::WallPlate };
    for (int k = 0; k < Misbehaviour::KindCount; ++k) {
        const auto kind = Misbehaviour::Kind(k);
        QVector<SimDevice> &extras = roster.extras[kind];
        for (int j = 0; j < bad[kind]; ++j) {
            if (kind == Misbehaviour::Changed && !roster.fleet.isEmpty()) {
                extras.append(generator.changed(roster.fleet[j % roster.fleet.size()], j));
            } else if (carriesOwnDevice(kind)) {
                const QString alias =
                    QStringLiteral("%1-%2").arg(Misbehaviour::name(kind)).arg(j + 1);
                extras.append(generator.make(rotation[j % 3], alias));
            }
        }
    }

    // Last, so that neither the fleet nor the misbehaving devices differ otherwise.
    const int removed = qMin(change.removed, int(roster.fleet.size()));
    roster.fleet.erase(roster.fleet.begin(), roster.fleet.begin() + removed);
    for (int i = 0; i < change.upgraded && i < roster.fleet.size(); ++i)
        roster.fleet[i] = generator.changed(roster.fleet[i], 0);
    for (int i = change.upgraded; i < change.upgraded + change.moved && i < roster.fleet.size();
         ++i)
        roster.fleet[i] = generator.changed(roster.fleet[i], 1);
    for (int i = 0; i < change.added; ++i)
        roster.fleet.append(generator.make(rotation[i % 3]));
    return roster;
}

} // namespace Fleet
