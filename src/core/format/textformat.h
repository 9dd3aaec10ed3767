// SPDX-License-Identifier: MIT
#ifndef TEXTFORMAT_H
#define TEXTFORMAT_H

#include "core/list/founddevice.h"
#include "core/protocol/deviceinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// The window's Save text: each device's own JSON object, indented, keys in
// ascending order, back to back in list order; and what the reader takes
// of each object (JsonObjects::read() walks the file).
namespace TextFormat {

// One device's part of the text, ending in a line break.
QByteArray recordText(const DEVICEINFO &device);
// Each device's part, back to back, in list order.
QByteArray write(const QList<DEVICEINFO> &devices);

// Whether object is a device's own, as devices send it and Save writes it.
bool isDevice(const QJsonObject &object);
// The device of such an object, classified as the intake classifies it,
// its JSON kept (a site's expected devices keep theirs).
FoundDevice deviceFromObject(const QJsonObject &object);
// deviceFromObject() without its JSON, as a list read back holds it.
FoundDevice fromObject(const QJsonObject &object);

} // namespace TextFormat

#endif // TEXTFORMAT_H
