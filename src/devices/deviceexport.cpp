// SPDX-License-Identifier: MIT
#include "deviceexport.h"

#include "devicecolumns.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace DeviceExport {

QByteArray recordText(const DEVICEINFO &device)
{
    return QJsonDocument::fromJson(device.deviceJson).toJson(QJsonDocument::Indented);
}

QByteArray text(const QList<DEVICEINFO> &devices)
{
    QByteArray out;
    for (const DEVICEINFO &device : devices)
        out += recordText(device);
    return out;
}

namespace {

bool isPlainNumber(const QString &value)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(value).hasMatch();
}

} // namespace

// The old file is replaced only once the new one is whole; where no new
// file can be made in its folder, a file the user may write is written over
// in place, as a plain write would.
bool writeBytes(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode,
                QString *errorString)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | mode) || file.write(bytes) != bytes.size()) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString)
{
    // Text mode: the platform's line ends, as the export has always had.
    return writeBytes(path, text(devices), QIODevice::Text, errorString);
}

namespace {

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

QString csvField(const QString &value)
{
    QString field = spreadsheetText(value);
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\r\n]"));
    if (field.contains(needsQuotes)) {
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

QByteArray csvText(const QList<DEVICEINFO> &devices)
{
    QByteArray out = csvLine(DeviceColumns::titles());
    for (const DEVICEINFO &device : devices)
        out += csvLine(DeviceColumns::texts(device));
    return out;
}

QString tabSeparatedText(const QList<DEVICEINFO> &devices, bool withTitles)
{
    const auto line = [](const QStringList &fields) {
        static const QRegularExpression breaks(QStringLiteral("[\t\r\n]"));
        QStringList cells;
        for (const QString &field : fields)
            cells << spreadsheetText(QString(field).replace(breaks, QStringLiteral(" ")));
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString out = withTitles ? line(DeviceColumns::titles()) : QString();
    for (const DEVICEINFO &device : devices)
        out += line(DeviceColumns::texts(device));
    return out;
}

bool writeCsvFile(const QString &path, const QList<DEVICEINFO> &devices, QString *errorString)
{
    return writeBytes(path, csvText(devices), QIODevice::NotOpen, errorString);
}

} // namespace DeviceExport
