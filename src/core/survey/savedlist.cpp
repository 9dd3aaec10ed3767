// SPDX-License-Identifier: MIT
#include "core/survey/savedlist.h"

#include "core/format/csvformat.h"
#include "core/format/jsonobjects.h"
#include "core/format/tableformat.h"
#include "core/list/devicecolumns.h"
#include "core/io/filewriter.h"
#include "core/output/deviceexport.h"
#include "core/output/outsidetext.h"
#include "core/survey/devicecomparison.h"

#include <QCoreApplication>
#include <QFile>

namespace SavedList {

namespace {

// Read at a time from a file whose size the system does not tell.
constexpr qint64 readChunk = 1024 * 1024;

// What a list written with a comparison carries of it.
FormatReader::Words comparisonWords()
{
    return { DeviceComparison::statusTitle(), DeviceComparison::previousTitle(),
             DeviceComparison::statusKey(), DeviceChange::name(DeviceChange::Missing) };
}

// Reads the whole file, up to one byte past maxFileBytes; false with
// *error holding the system's reason when a read fails. A failed read is
// never taken for the end of the file: only a read that returns nothing is.
bool readAll(QFile &file, QByteArray *bytes, QString *error)
{
    // A regular file's size, to read it with no copying as it grows; a
    // stream's pages are only taken as they are filled.
    const qint64 size = file.size();
    bytes->reserve(int(size > 0 ? qMin(size, maxFileBytes) + 1 : maxFileBytes + 1));
    while (bytes->size() <= maxFileBytes) {
        const int at = bytes->size();
        const qint64 wanted = qMin(readChunk, maxFileBytes + 1 - at);
        bytes->resize(int(at + wanted));
        const qint64 got = file.read(bytes->data() + at, wanted);
        bytes->resize(at + int(qMax<qint64>(got, 0)));
        if (got < 0) {
            *error = file.errorString();
            return false;
        }
        if (got == 0)
            break;
    }
    return true;
}

} // namespace

bool parse(const QByteArray &bytes, const QString &name, List *list, QString *error, int maxDevices)
{
    // A byte-order mark, as a spreadsheet may leave in a CSV it saved.
    const int mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const QByteArray text = QByteArray::fromRawData(bytes.constData() + mark, bytes.size() - mark);
    int first = 0;
    while (first < text.size() && QByteArray(" \t\r\n").contains(text.at(first)))
        ++first;
    if (first == text.size()) {
        // Save writes an empty list as an empty file.
        *list = List();
        return true;
    }
    const FormatReader::Options options { comparisonWords(), maxDevices };
    if (text.at(first) == '{')
        return JsonObjects::read(text, name, list, error, options);
    // The table's first title is followed by blanks, the CSV's by a comma.
    if (text.startsWith(DeviceColumns::titles().constFirst().toLatin1() + "  "))
        return TableFormat::read(text, name, list, error, options);
    return CsvFormat::read(text, name, list, error, options);
}

namespace {

bool bytesOfOpened(QFile &file, const QString &path, QByteArray *bytes, QString *error)
{
    QByteArray read;
    QString reason;
    if (file.size() <= maxFileBytes && !readAll(file, &read, &reason)) {
        *error = FileError { path, reason }.message(QStringLiteral("%1: %2"));
        return false;
    }
    if (file.size() > maxFileBytes || read.size() > maxFileBytes) {
        *error = QCoreApplication::translate(
                     "SavedList", "%1: larger than %2 MiB, more than any list this tool saves")
                     .arg(OutsideText::path(path))
                     .arg(maxFileBytes / (1024 * 1024));
        return false;
    }
    *bytes = read;
    return true;
}

bool readOpened(QFile &file, const QString &path, List *list, QString *error, int maxDevices)
{
    QByteArray bytes;
    return bytesOfOpened(file, path, &bytes, error) && parse(bytes, path, list, error, maxDevices);
}

} // namespace

bool read(const QString &path, List *list, QString *error, int maxDevices)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = FileError { path, file.errorString() }.message(QStringLiteral("%1: %2"));
        return false;
    }
    return readOpened(file, path, list, error, maxDevices);
}

bool readBytes(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *error = FileError { path, file.errorString() }.message(QStringLiteral("%1: %2"));
        return false;
    }
    return bytesOfOpened(file, path, bytes, error);
}

bool readRegular(const QString &path, List *list, QString *error, int maxDevices)
{
    QFile file;
    FileError failure;
    if (!FileReader::openRegular(path, &file, &failure)) {
        *error = failure.message(QStringLiteral("%1: %2"));
        return false;
    }
    return readOpened(file, path, list, error, maxDevices);
}

QString keptText(const QString &text)
{
    // Every form is UTF-8, which has no place for a lone surrogate.
    QString kept = QString::fromUtf8(DeviceExport::visibleControls(text).toUtf8());
    while (kept.endsWith(QLatin1Char(' ')))
        kept.chop(1);
    return kept;
}

} // namespace SavedList
