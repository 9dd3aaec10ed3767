// SPDX-License-Identifier: MIT
#ifndef DEVICECLASSIFIER_H
#define DEVICECLASSIFIER_H

#include <QString>

namespace DeviceClassifier {

enum Kind { Unknown, Transmitter, Receiver, WallPlateTransmitter, KindCount };

inline const QString transmitterLabel() { return QStringLiteral("TVX100T(TX)"); }
inline const QString receiverLabel() { return QStringLiteral("TVX100R(RX)"); }
inline const QString wallPlateLabel() { return QStringLiteral("TVX100P(WTX)"); }

// Which model a device is, from its board identifier and role.
Kind classify(const QString &chip, const QString &devtype);
// The Type column's text for a model; empty for Unknown.
QString label(Kind kind);

} // namespace DeviceClassifier

#endif // DEVICECLASSIFIER_H
