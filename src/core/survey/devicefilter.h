// SPDX-License-Identifier: MIT
#ifndef DEVICEFILTER_H
#define DEVICEFILTER_H

#include "core/protocol/deviceinfo.h"

#include <QString>

// Finding a device in a long list: the rows the window's filter shows.
namespace DeviceFilter {

// Whether some column of the table (DeviceColumns::text()) holds text,
// ignoring case; the empty text is in every device.
bool matches(const DEVICEINFO &device, const QString &text);

// The same test in two halves, for a filter that tests every row at each
// keystroke: what a device is searched in, made once per device, and what
// is searched for, made once per keystroke; matches() is
// haystack(device).contains(needle(text)).
QString haystack(const DEVICEINFO &device);
QString needle(const QString &text);

// Whether every device that matches next also matches previous, so that a
// filter going from previous to next need only look at the rows it shows.
bool narrows(const QString &previous, const QString &next);

// "12 of 340 shown".
QString shownText(int shown, int listed);

} // namespace DeviceFilter

#endif // DEVICEFILTER_H
