// SPDX-License-Identifier: MIT
#ifndef BENCHLIB_H
#define BENCHLIB_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// What the benchmarks share beside the tests' device records.
namespace BenchLib {

// A figure of this process in Linux's /proc/self/status, such as VmRSS
// (resident memory now) or VmHWM (its peak so far), in KiB; -1 where there
// is none.
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak resident memory of this process so far, in KiB.
inline qint64 peakKiB() { return statusKiB("VmHWM"); }

// The window's benchmarks draw offscreen unless a platform is asked for.
inline void offscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace BenchLib

#endif // BENCHLIB_H
