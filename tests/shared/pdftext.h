// SPDX-License-Identifier: MIT
#ifndef PDFTEXT_H
#define PDFTEXT_H

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The text of the PDF at path as pdftotext reads it, in the order it was
// drawn (which keeps a wrapped cell's lines together), without blanks and
// breaks, since a narrow cell wraps its text; empty when pdftotext failed.
inline QString pdfTextWithoutBlanks(const QString &pdftotext, const QString &path)
{
    QProcess process;
    process.start(pdftotext, { QStringLiteral("-raw"), path, QStringLiteral("-") });
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

#endif // PDFTEXT_H
