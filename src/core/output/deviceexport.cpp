// SPDX-License-Identifier: MIT
#include "core/output/deviceexport.h"

#include "core/list/devicecolumns.h"

#include <algorithm>

namespace DeviceExport {

namespace {

// Checks below go character by character: a regular expression matches
// nothing in text that is not valid UTF-16, which a device's \u escapes can
// make (a lone surrogate), and a quote or comma would then go unquoted.

// -?[0-9]+(\.[0-9]+)?
bool isPlainNumber(const QString &value)
{
    int at = value.startsWith(QLatin1Char('-')) ? 1 : 0;
    const auto digits = [&] {
        const int start = at;
        while (at < value.size() && value.at(at) >= QLatin1Char('0')
               && value.at(at) <= QLatin1Char('9'))
            ++at;
        return at > start;
    };
    if (!digits())
        return false;
    if (at < value.size() && value.at(at) == QLatin1Char('.')) {
        ++at;
        if (!digits())
            return false;
    }
    return at == value.size();
}

bool holdsAnyOf(const QString &value, QLatin1String characters)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [&](QChar c) { return c.unicode() < 0x80 && characters.contains(c); });
}

bool runsAsFormula(const QString &value)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    return !value.isEmpty() && formulaStarts.contains(value.at(0)) && !isPlainNumber(value);
}

// A formula, or one behind apostrophes: those a spreadsheet would hide, and
// that reading the list back would take for the mark, so one more is added.
bool needsMark(const QString &value)
{
    int apostrophes = 0;
    while (apostrophes < value.size() && value.at(apostrophes) == QLatin1Char('\''))
        ++apostrophes;
    return runsAsFormula(value.mid(apostrophes));
}

} // namespace

QString spreadsheetText(const QString &value)
{
    return needsMark(value) ? QLatin1Char('\'') + value : value;
}

QString plainText(const QString &spreadsheetValue)
{
    if (spreadsheetValue.startsWith(QLatin1Char('\'')) && needsMark(spreadsheetValue.mid(1)))
        return spreadsheetValue.mid(1);
    return spreadsheetValue;
}

QString visibleControls(const QString &value)
{
    QString visible = value;
    for (QChar &c : visible) {
        const ushort code = c.unicode();
        if (code < 0x20 && code != '\t' && code != '\r' && code != '\n')
            c = QChar(ushort(0x2400 + code));
        else if (code == 0x7f)
            c = QChar(ushort(0x2421));
    }
    return visible;
}

QString csvField(const QString &value)
{
    QString field = spreadsheetText(visibleControls(value));
    if (holdsAnyOf(field, QLatin1String("\",\r\n"))) {
        field.replace(QLatin1Char('"'), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QByteArray csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << csvField(field);
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QString pastedCell(const QString &value)
{
    QString cell = value;
    for (QChar &c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return spreadsheetText(cell);
}

QString tabSeparatedLine(const QStringList &fields)
{
    QStringList cells;
    for (const QString &field : fields)
        cells << pastedCell(field);
    return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

QString tabSeparatedText(const QList<DEVICEINFO> &devices, bool withTitles)
{
    QString out = withTitles ? tabSeparatedLine(DeviceColumns::titles()) : QString();
    for (const DEVICEINFO &device : devices)
        out += tabSeparatedLine(DeviceColumns::texts(device));
    return out;
}

} // namespace DeviceExport
