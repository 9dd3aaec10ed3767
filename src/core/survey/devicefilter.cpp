// SPDX-License-Identifier: MIT
#include "core/survey/devicefilter.h"

#include "core/list/devicecolumns.h"

#include <QCoreApplication>

namespace DeviceFilter {

namespace {

// Between two columns' texts, so that no text typed matches across them.
constexpr QChar separator = QChar(0x1f);

} // namespace

// Each column's text is followed by the separator, the last one too, and needle() takes it out of
// what is typed. So columns ending "10" and starting "20" do not match "1020".
QString haystack(const DEVICEINFO &device)
{
    QString text;
    text.reserve(128);
    for (int column = 0; column < DeviceColumns::Count; ++column) {
        text += DeviceColumns::text(device, column);
        text += separator;
    }
    return std::move(text).toCaseFolded();
}

QString needle(const QString &text) { return QString(text).remove(separator).toCaseFolded(); }

bool matches(const DEVICEINFO &device, const QString &text)
{
    // An empty needle is contained in any haystack, so an empty filter matches each device.
    return haystack(device).contains(needle(text));
}

bool narrows(const QString &previous, const QString &next)
{
    // Text that holds next also holds whatever part of next equals previous: going from "cam" to
    // "Cam1" narrows, going back does not.
    return next.contains(previous, Qt::CaseInsensitive);
}

QString shownText(int shown, int listed)
{
    return QCoreApplication::translate("DeviceFilter", "%1 of %2 shown").arg(shown).arg(listed);
}

} // namespace DeviceFilter
