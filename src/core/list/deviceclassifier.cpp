// SPDX-License-Identifier: MIT
#include "core/list/deviceclassifier.h"

namespace DeviceClassifier {

// Matches both strings exactly, case included; on the first two boards any devtype but "encoder",
// even an empty one, gives Receiver.
Kind classify(const QString &chip, const QString &devtype)
{
    const bool encoder = devtype == QLatin1String("encoder");
    if (chip == QLatin1String("lq7100a_16m") || chip == QLatin1String("lq8200a_32m"))
        return encoder ? Transmitter : Receiver;
    // This board has no receiver form here: with any other devtype it falls through to Unknown.
    if (chip == QLatin1String("lq8200awx_32m") && encoder)
        return WallPlateTransmitter;
    return Unknown;
}

QString label(Kind kind)
{
    switch (kind) {
    case Transmitter:
        return transmitterLabel();
    case Receiver:
        return receiverLabel();
    case WallPlateTransmitter:
        return wallPlateLabel();
    case Unknown:
    case KindCount:
        break;
    }
    return QString();
}

} // namespace DeviceClassifier
