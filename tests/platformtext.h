// SPDX-License-Identifier: MIT
#ifndef PLATFORMTEXT_H
#define PLATFORMTEXT_H

#include <QByteArray>

// What a file written in text mode holds for text with LF line ends: the
// platform's line ends, CR LF on Windows.
inline QByteArray inTextMode(QByteArray text)
{
#ifdef Q_OS_WIN
    text.replace("\n", "\r\n");
#endif
    return text;
}

#endif // PLATFORMTEXT_H
