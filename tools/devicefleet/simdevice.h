// SPDX-License-Identifier: MIT
#ifndef SIMDEVICE_H
#define SIMDEVICE_H

#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QVector>

#include <utility>

namespace Fleet {

enum class Model { Transmitter, Receiver, WallPlate };

// One simulated device: the "device" object it puts in its replies.
struct SimDevice
{
    Model model = Model::Transmitter;
    qint32 id = 0;
    QString alias;
    QString chip;
    QString devaddr;
    QString devgateway;
    QString devmac;
    QString devnetmask;
    QString devtype;
    QString version;
    qint32 httpport = 80;

    QJsonObject toJson() const;
    // Compact JSON of toJson(): what the tool exports, and the identity used
    // for counting distinct devices.
    QByteArray key() const;
};

// Relative weights of the three models in a fleet.
struct ModelMix
{
    int transmitters = 1;
    int receivers = 1;
    int wallPlates = 1;

    // "2,1,1" in the order tx,rx,wtx, or named: "tx=2,wtx=1" (unnamed ones 0).
    static bool parse(const QString &text, ModelMix *mix, QString *error);
    // count models in exactly these proportions (largest remainder), in an
    // order shuffled by rng.
    QVector<Model> spread(int count, QRandomGenerator &rng) const;
};

// Device index (0 to maxForged - 1) of a made-up series, as someone who
// forges replies would send: id, MAC and address follow from the index
// alone, so no two of a series are alike and none of them has to be kept.
// Ids, MACs (AA:CC:...) and addresses (10.80.0.2 up) are all apart from
// what DeviceGenerator makes.
SimDevice forgedDevice(int index);
constexpr int maxForged = 1000000;

// Fisher-Yates, written out once here: std::shuffle's order differs between
// standard libraries, and a seed must give the same order everywhere.
template<typename T>
void shuffle(QVector<T> &items, QRandomGenerator &rng)
{
    for (int i = items.size() - 1; i > 0; --i)
        std::swap(items[i], items[int(rng.bounded(i + 1))]);
}

// Makes devices whose ids, MAC addresses and 10.78.x.y addresses never
// repeat, from a seeded generator so that a seed always gives the same fleet.
class DeviceGenerator
{
public:
    explicit DeviceGenerator(quint32 seed);

    SimDevice make(Model model);
    SimDevice make(Model model, const QString &alias);
    // original with one field changed; variant picks the field.
    SimDevice changed(const SimDevice &original, int variant);

    QRandomGenerator &random() { return rng; }

    static constexpr int capacity = 60000;

private:
    qint32 uniqueId();
    QString uniqueMac();
    QString uniqueAddress();

    QRandomGenerator rng;
    QSet<qint32> ids;
    QSet<quint32> macs;
    QSet<quint16> hosts;
};

} // namespace Fleet

#endif // SIMDEVICE_H
