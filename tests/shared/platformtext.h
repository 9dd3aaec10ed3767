// SPDX-License-Identifier: MIT
#ifndef PLATFORMTEXT_H
#define PLATFORMTEXT_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#endif

// What a file written in text mode holds for text with LF line ends: the
// platform's line ends, CR LF on Windows.
inline QByteArray inTextMode(QByteArray text)
{
#ifdef Q_OS_WIN
    text.replace("\n", "\r\n");
#endif
    return text;
}

// The system's reason when a file cannot be made because its folder is
// missing.
inline QString missingFolderReason()
{
#ifdef Q_OS_WIN
    return qt_error_string(ERROR_PATH_NOT_FOUND);
#else
    return qt_error_string(ENOENT);
#endif
}

#endif // PLATFORMTEXT_H
