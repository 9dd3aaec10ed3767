// SPDX-License-Identifier: MIT
// What the command line's table costs beside its CSV for a list where a few
// devices report one very long field (each a different column, of escape
// characters that the table shows four times as wide) among many ordinary
// ones: bytes written, the time to make them and the peak resident memory,
// each form in a child process of its own so that one's peak does not hide
// the other's. No network.
#include "core/format/listformats.h"
#include "core/output/deviceoutput.h"
#include "devicerecords.h"
#include "benchlib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

constexpr int ordinary = 10000;
constexpr int longFieldLength = 1350;

QList<FoundDevice> list()
{
    QList<FoundDevice> devices;
    for (int i = 0; i < ordinary; ++i) {
        devices << DeviceRecords::found(DeviceRecords::device(
            DeviceRecords::numberedMac(QStringLiteral("AA:BB:CC"), quint32(i)),
            DeviceRecords::numberedAddress(QStringLiteral("10"), quint32(i)),
            QStringLiteral("encoder %1 lobby").arg(i)));
    }
    const QString wide(longFieldLength, QChar(0x1b));
    QString DEVICEINFO::*fields[] = { &DEVICEINFO::typeName,   &DEVICEINFO::alias,
                                      &DEVICEINFO::devmac,     &DEVICEINFO::devnetmask,
                                      &DEVICEINFO::devgateway, &DEVICEINFO::version };
    for (QString DEVICEINFO::*field : fields) {
        DEVICEINFO d = DeviceRecords::device(QStringLiteral("AA:00"), QStringLiteral("10.9.9.9"));
        d.*field = wide;
        devices << DeviceRecords::found(d);
    }
    return devices;
}

// The child: makes one form and prints "bytes ms peakKiB baseKiB".
int makeOne(const QString &name)
{
    const QList<FoundDevice> devices = list();
    const qint64 base = BenchLib::peakKiB();
    DeviceOutput::Format format;
    if (!DeviceOutput::parseFormat(name, &format))
        return 2;
    QElapsedTimer timer;
    timer.start();
    const QByteArray out = ListFormats::render(format, devices, false);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%lld %.1f %lld %lld\n", static_cast<long long>(out.size()), ms,
                static_cast<long long>(BenchLib::peakKiB()), static_cast<long long>(base));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--one")
        return makeOne(QString::fromLocal8Bit(argv[2]));
    std::printf("%d ordinary devices and 6 with one %d-character field each\n", ordinary,
                longFieldLength);
    std::printf("%-6s %12s %9s %14s %14s\n", "form", "bytes", "ms", "peak MiB", "over list MiB");
    for (const char *form : { "csv", "table" }) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--one"), QLatin1String(form) });
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::printf("%-6s failed\n", form);
            return 1;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        const qint64 bytes = f.value(0).toLongLong();
        std::printf("%-6s %12lld %9s %14.1f %14.1f\n", form, static_cast<long long>(bytes),
                    f.value(1).constData(), f.value(2).toLongLong() / 1024.0,
                    (f.value(2).toLongLong() - f.value(3).toLongLong()) / 1024.0);
    }
    return 0;
}
