// SPDX-License-Identifier: MIT
#include "simdevice.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace Fleet {

QJsonObject SimDevice::toJson() const
{
    return QJsonObject {
        { QStringLiteral("alias"), alias },     { QStringLiteral("chip"), chip },
        { QStringLiteral("devaddr"), devaddr }, { QStringLiteral("devgateway"), devgateway },
        { QStringLiteral("devmac"), devmac },   { QStringLiteral("devnetmask"), devnetmask },
        { QStringLiteral("devtype"), devtype }, { QStringLiteral("httpport"), httpport },
        { QStringLiteral("id"), id },           { QStringLiteral("version"), version },
    };
}

QByteArray SimDevice::key() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

bool ModelMix::parse(const QString &text, ModelMix *mix, QString *error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    ModelMix result { 0, 0, 0 };
    int *const targets[] = { &result.transmitters, &result.receivers, &result.wallPlates };
    const QStringList modelNames { QStringLiteral("tx"), QStringLiteral("rx"),
                                   QStringLiteral("wtx") };
    const bool named = text.contains(QLatin1Char('='));
    if (!named && parts.size() != 3) {
        *error = QStringLiteral("--mix takes three weights tx,rx,wtx, e.g. 2,1,1");
        return false;
    }
    for (int i = 0; i < parts.size(); ++i) {
        QString weight = parts[i].trimmed();
        int slot = i;
        if (named) {
            const int equals = weight.indexOf(QLatin1Char('='));
            slot = modelNames.indexOf(weight.left(equals).trimmed());
            if (equals < 0 || slot < 0) {
                *error = QStringLiteral("--mix: \"%1\" is not tx=N, rx=N or wtx=N").arg(weight);
                return false;
            }
            weight = weight.mid(equals + 1);
        }
        bool ok = false;
        *targets[slot] = weight.toInt(&ok);
        if (!ok || *targets[slot] < 0) {
            *error = QStringLiteral("--mix: \"%1\" is not a weight of 0 or more").arg(parts[i]);
            return false;
        }
    }
    if (result.transmitters + result.receivers + result.wallPlates == 0) {
        *error = QStringLiteral("--mix: at least one weight must be above 0");
        return false;
    }
    *mix = result;
    return true;
}

QVector<Model> ModelMix::spread(int count, QRandomGenerator &rng) const
{
    const int weights[] = { transmitters, receivers, wallPlates };
    const double total = transmitters + receivers + wallPlates;
    int shares[3];
    double remainders[3];
    int given = 0;
    for (int i = 0; i < 3; ++i) {
        const double exact = count * weights[i] / total;
        shares[i] = int(std::floor(exact));
        remainders[i] = exact - shares[i];
        given += shares[i];
    }
    while (given < count) {
        const int best = int(std::max_element(remainders, remainders + 3) - remainders);
        ++shares[best];
        remainders[best] = -1;
        ++given;
    }

    QVector<Model> models;
    models.reserve(count);
    const Model order[] = { Model::Transmitter, Model::Receiver, Model::WallPlate };
    for (int i = 0; i < 3; ++i)
        models.insert(models.size(), shares[i], order[i]);
    shuffle(models, rng);
    return models;
}

SimDevice forgedDevice(int index)
{
    static const Model models[] = { Model::Transmitter, Model::Receiver, Model::WallPlate };
    SimDevice device;
    device.model = models[index % 3];
    // Above the generator's ids, which stay within four times its capacity.
    device.id = 1000001 + index;
    device.alias = QStringLiteral("forged-%1").arg(index);
    device.chip = device.model == Model::WallPlate ? QStringLiteral("lq8200awx_32m")
                                                   : QStringLiteral("lq8200a_32m");
    device.devtype = device.model == Model::Receiver ? QStringLiteral("decoder")
                                                     : QStringLiteral("encoder");
    // 250 hosts (.2 to .251) per /24, counted up from 10.80.0.0.
    const int network = index / 250;
    device.devaddr = QStringLiteral("10.%1.%2.%3")
                         .arg(80 + network / 256)
                         .arg(network % 256)
                         .arg(2 + index % 250);
    device.devgateway = QStringLiteral("10.80.0.1");
    device.devnetmask = QStringLiteral("255.240.0.0");
    device.devmac = QStringLiteral("AA:CC:%1:%2:%3:%4")
                        .arg((quint32(index) >> 24) & 0xff, 2, 16, QLatin1Char('0'))
                        .arg((index >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                        .arg((index >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                        .arg(index & 0xff, 2, 16, QLatin1Char('0'))
                        .toUpper();
    device.version = QStringLiteral("V1.0.0");
    return device;
}

DeviceGenerator::DeviceGenerator(quint32 seed)
    : rng(seed)
{ }

SimDevice DeviceGenerator::make(Model model)
{
    SimDevice device = make(model, QString());
    const char *prefix = model == Model::Transmitter ? "TX"
        : model == Model::Receiver                   ? "RX"
                                                     : "WTX";
    device.alias = QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(device.id);
    return device;
}

SimDevice DeviceGenerator::make(Model model, const QString &alias)
{
    SimDevice device;
    device.model = model;
    device.id = uniqueId();
    device.alias = alias;
    if (model == Model::WallPlate) {
        device.chip = QStringLiteral("lq8200awx_32m");
    } else {
        device.chip = rng.bounded(2) ? QStringLiteral("lq8200a_32m")
                                     : QStringLiteral("lq7100a_16m");
    }
    device.devtype = model == Model::Receiver ? QStringLiteral("decoder")
                                              : QStringLiteral("encoder");
    device.devaddr = uniqueAddress();
    device.devgateway = QStringLiteral("10.78.0.1");
    device.devmac = uniqueMac();
    device.devnetmask = QStringLiteral("255.255.0.0");
    device.version = QStringLiteral("V%1.%2.%3")
                         .arg(1 + rng.bounded(3))
                         .arg(rng.bounded(10))
                         .arg(rng.bounded(40));
    return device;
}

SimDevice DeviceGenerator::changed(const SimDevice &original, int variant)
{
    SimDevice device = original;
    switch (variant % 3) {
    case 0: {
        // New firmware: the last part of the version goes up by one.
        const int dot = device.version.lastIndexOf(QLatin1Char('.'));
        const int build = device.version.mid(dot + 1).toInt();
        device.version = device.version.left(dot + 1) + QString::number(build + 1);
        break;
    }
    case 1:
        device.devaddr = uniqueAddress();
        break;
    default:
        device.alias += QStringLiteral(" (renamed)");
        break;
    }
    return device;
}

qint32 DeviceGenerator::uniqueId()
{
    const quint32 range = quint32(std::max(9999, int(ids.size()) * 4 + 100));
    qint32 id;
    do {
        id = qint32(1 + rng.bounded(range));
    } while (ids.contains(id));
    ids.insert(id);
    return id;
}

QString DeviceGenerator::uniqueMac()
{
    quint32 low;
    do {
        low = rng.generate();
    } while (macs.contains(low));
    macs.insert(low);
    QString mac = QStringLiteral("AA:BB");
    for (int shift = 24; shift >= 0; shift -= 8)
        mac += QStringLiteral(":%1").arg((low >> shift) & 0xff, 2, 16, QLatin1Char('0')).toUpper();
    return mac;
}

QString DeviceGenerator::uniqueAddress()
{
    // 10.78.x.y with y in 2..254: .0, .255 and the gateway 10.78.0.1 stay free.
    quint16 host;
    do {
        host = quint16(rng.bounded(256) << 8 | (2 + rng.bounded(253)));
    } while (hosts.contains(host));
    hosts.insert(host);
    return QStringLiteral("10.78.%1.%2").arg(host >> 8).arg(host & 0xff);
}

} // namespace Fleet
