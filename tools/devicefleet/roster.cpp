// SPDX-License-Identifier: MIT
#include "roster.h"

namespace Fleet {

bool Roster::carriesOwnDevice(Misbehaviour::Kind kind)
{
    return kind != Misbehaviour::Garbage && kind != Misbehaviour::Repeat;
}

Roster Roster::make(int count, const ModelMix &mix, quint32 seed,
                    const Misbehaviour::Counts &bad)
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
                const QString alias = QStringLiteral("%1-%2").arg(Misbehaviour::name(kind)).arg(j + 1);
                extras.append(generator.make(rotation[j % 3], alias));
            }
        }
    }
    return roster;
}

} // namespace Fleet
