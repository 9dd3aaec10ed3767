// SPDX-License-Identifier: MIT
#include "core/output/deviceexport.h"

#include "core/list/devicecolumns.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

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

// What goes to disk: in text mode the platform's line ends, as QIODevice::Text
// would write them, made here so that sizes and offsets are the file's.
QByteArray fileBytes(const QByteArray &bytes, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    if (mode & QIODevice::Text)
        return QByteArray(bytes).replace("\n", "\r\n");
#else
    Q_UNUSED(mode)
#endif
    return bytes;
}

// The system's reason for the step on file that just failed. QFileDevice
// keeps none after a failed commit ("Unknown error"); errno still has it.
QString reasonOf(const QFileDevice &file)
{
    return file.error() != QFileDevice::NoError ? file.errorString() : qt_error_string(errno);
}

bool failed(QString *errorString, const QString &reason)
{
    if (errorString)
        *errorString = reason;
    return false;
}

// Writes all of bytes at the file's position. A short write is no error to
// QFileDevice; the next one fails with the reason (a full disk).
bool writeAll(QFileDevice &file, const QByteArray &bytes, QString *reason)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0)
            return failed(reason, reasonOf(file));
        data += written;
        left -= written;
    }
    return true;
}

// Puts what was written on the disk: some file systems (NFS) tell of a full
// disk only here.
bool syncToDisk(QFileDevice &file, QString *reason)
{
    if (!file.flush())
        return failed(reason, reasonOf(file));
#ifndef Q_OS_WIN
    if (::fsync(file.handle()) != 0)
        return failed(reason, qt_error_string(errno));
#endif
    return true;
}

bool commit(QSaveFile &file, QString *reason)
{
    errno = 0;
    return file.commit() || failed(reason, reasonOf(file));
}

// Writes the kept old bytes back over the start of file and cuts it to its
// old size, then reads them back; empty when they are back, else why not.
QString putBack(QFile &file, const QByteArray &kept, qint64 oldSize)
{
    QString reason;
    if (!file.seek(0) || !writeAll(file, kept, &reason) || !file.resize(oldSize)
        || !syncToDisk(file, &reason))
        return reason.isEmpty() ? reasonOf(file) : reason;
    if (!file.seek(0) || file.read(kept.size()) != kept || file.size() != oldSize)
        return QCoreApplication::translate("DeviceExport", "they read back differently");
    return QString();
}

} // namespace

bool replaceInPlace(QFile &file, const QByteArray &bytes, QString *errorString)
{
    const qint64 oldSize = file.size();
    const qint64 overlap = qMin(oldSize, qint64(bytes.size()));
    QByteArray kept;
    if (file.seek(0))
        kept = file.read(overlap);
    if (kept.size() != overlap)
        return failed(errorString,
                      QCoreApplication::translate("DeviceExport",
                                                  "cannot keep a copy of the old contents: %1")
                          .arg(reasonOf(file)));

    QString reason;
    // Past the old end first: a full disk stops here, with no old byte written over.
    if (bytes.size() > oldSize
        && (!file.seek(oldSize) || !writeAll(file, bytes.mid(oldSize), &reason)
            || !syncToDisk(file, &reason))) {
        if (reason.isEmpty())
            reason = reasonOf(file);
        if (!file.resize(oldSize))
            reason
                += QCoreApplication::translate(
                       "DeviceExport", "; the old file could not be cut back to its old length: %1")
                       .arg(reasonOf(file));
        return failed(errorString, reason);
    }
    if (file.seek(0) && writeAll(file, bytes.left(overlap), &reason) && syncToDisk(file, &reason)
        && (bytes.size() >= oldSize || file.resize(bytes.size())))
        return true;
    if (reason.isEmpty())
        reason = reasonOf(file);
    const QString notBack = putBack(file, kept, oldSize);
    if (!notBack.isEmpty())
        reason += QCoreApplication::translate("DeviceExport",
                                              "; the old contents could not be put back: %1")
                      .arg(notBack);
    return failed(errorString, reason);
}

bool writeBytes(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode,
                QString *errorString)
{
    const QByteArray onDisk = fileBytes(bytes, mode);
    const QFileInfo target(path);
    QString reason;
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A device or pipe (-o /dev/stdout) holds no file to keep.
        QFile stream(path);
        if (!stream.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return failed(errorString, stream.errorString());
        return writeAll(stream, onDisk, &reason) || failed(errorString, reason);
    }

    // Not QSaveFile's own direct-write fallback: it empties the old file
    // before writing, so a failure would lose it.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (writeAll(file, onDisk, &reason) && syncToDisk(file, &reason) && commit(file, &reason))
            return true;
        file.cancelWriting();
        return failed(errorString, reason);
    }
    if (!target.isFile())
        return failed(errorString, file.errorString());
    // No file can be made beside it: the old one is written over in place.
    QFile old(path);
    if (!old.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return failed(errorString, old.errorString());
    return replaceInPlace(old, onDisk, errorString);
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
