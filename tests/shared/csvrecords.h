// SPDX-License-Identifier: MIT
#ifndef CSVRECORDS_H
#define CSVRECORDS_H

#include <QByteArray>
#include <QList>
#include <QStringList>

// The records of a CSV text as RFC 4180 reads them: CR LF ends a record
// outside quotes, a doubled quote inside quotes is one quote.
inline QList<QStringList> csvRecords(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (quoted && c == QLatin1Char('"') && next == QLatin1Char('"')) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (!quoted && c == QLatin1Char('\r') && next == QLatin1Char('\n')) {
            records << (fields << field);
            fields.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

#endif // CSVRECORDS_H
