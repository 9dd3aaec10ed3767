// SPDX-License-Identifier: MIT
// What reading a saved list costs at its size bound: files up to
// SavedList::maxFileBytes built to hurt the reader (one endless CSV row, a
// header of commas, brackets nested without end, an object of millions of
// keys, one endless field, millions of tiny records) beside the largest
// lists the tool itself writes. Each file is read by a child process of its
// own, which prints the time SavedList::read() took and its peak resident
// memory, so that one input's peak does not hide another's. No network.
#include "core/format/textformat.h"
#include "core/format/tableformat.h"
#include "core/format/jsonlinesformat.h"
#include "core/format/csvformat.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"
#include "devicerecords.h"
#include "core/survey/savedlist.h"
#include "benchlib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr qint64 bound = SavedList::maxFileBytes;

// The child: reads one file and prints "ms peakKiB baseKiB devices|-1 error".
int readOne(const QString &path)
{
    const qint64 base = BenchLib::peakKiB();
    SavedList::List list;
    QString error;
    QElapsedTimer timer;
    timer.start();
    const bool ok = SavedList::read(path, &list, &error);
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("%.1f %lld %lld %lld %s\n", ms, static_cast<long long>(BenchLib::peakKiB()),
                static_cast<long long>(base),
                ok ? static_cast<long long>(list.devices.size()) : -1LL,
                qUtf8Printable(error.section(QStringLiteral(", "), 1).left(90)));
    return 0;
}

// Repeats unit after head until the file would pass the bound, then adds tail.
QByteArray filled(const QByteArray &head, const QByteArray &unit,
                  const QByteArray &tail = QByteArray())
{
    QByteArray bytes = head;
    const qint64 room = bound - head.size() - tail.size();
    bytes.reserve(int(bound));
    for (qint64 n = room / unit.size(); n > 0; --n)
        bytes += unit;
    return bytes + tail;
}

// open repeated as often as the bound allows with as many close after it.
QByteArray nested(const QByteArray &head, const QByteArray &open, const QByteArray &close,
                  const QByteArray &tail)
{
    const qint64 n = (bound - head.size() - tail.size()) / (open.size() + close.size());
    return head + open.repeated(int(n)) + close.repeated(int(n)) + tail;
}

// One object of as many keys, each a name of its own, as the bound holds.
QByteArray distinctKeys()
{
    QByteArray bytes = "{\"devmac\":\"x\"";
    bytes.reserve(int(bound));
    for (int i = 0; bytes.size() + 20 < bound; ++i)
        bytes += ",\"k" + QByteArray::number(i) + "\":0";
    return bytes + '}';
}

// Devices each as long as they can be while count of them fill the bound in
// the form that ListFormats::render() writes.
QList<FoundDevice> bigDevices(int count, int aliasBytes)
{
    QList<FoundDevice> devices;
    devices.reserve(count);
    for (int i = 0; i < count; ++i) {
        DEVICEINFO d = DeviceRecords::device(
            DeviceRecords::numberedMac(QStringLiteral("AA:BB:00"), quint32(i)),
            DeviceRecords::numberedAddress(QStringLiteral("10.0"), quint32(i)),
            QString(aliasBytes, QLatin1Char('n')));
        d.deviceJson = QJsonDocument(DeviceRecords::replyDevice(d)).toJson(QJsonDocument::Compact);
        devices << DeviceRecords::found(d);
    }
    return devices;
}

// The alias length at which count devices in form come closest to the bound.
int aliasToFill(int count, const std::function<QByteArray(const QList<FoundDevice> &)> &form)
{
    const qint64 small = form(bigDevices(count, 0)).size();
    return int((bound - small) / count);
}

struct Input
{
    const char *name;
    std::function<QByteArray()> bytes;
};

QList<Input> inputs()
{
    const QByteArray csvHeader = DeviceExport::csvLine(DeviceColumns::titles());
    const QByteArray jsonl = JsonLinesFormat::write(bigDevices(1, 8));
    const auto save = [](const QList<FoundDevice> &devices) {
        return TextFormat::write(recordsOf(devices));
    };
    const auto csv = [](const QList<FoundDevice> &devices) {
        return CsvFormat::write(devices, true);
    };
    const auto lines = [](const QList<FoundDevice> &devices) {
        return JsonLinesFormat::write(devices);
    };
    const auto table = [](const QList<FoundDevice> &devices) {
        return TableFormat::write(devices, true);
    };
    return {
        { "csv: header, one row a,a,a,...", [=] { return filled(csvHeader, "a,"); } },
        { "csv: a header of commas", [] { return filled("ID", ","); } },
        { "csv: one field of 64 MiB", [=] { return filled(csvHeader + "\"", "a", "\"\r\n"); } },
        { "csv: 6.7M rows of empty fields", [=] { return filled(csvHeader, "1,,,,,,,\r\n"); } },
        { "csv: 5M rows a comparison calls missing",
          [] {
              return filled(DeviceExport::csvLine(DeviceColumns::titles() << "Status"
                                                                          << "Previous"),
                            "1,,,,,,,,missing,\r\n");
          } },
        { "json: 33M nested [ and ]", [] { return nested("{\"devmac\":", "[", "]", "}"); } },
        { "json: 33M nested [, never closed", [] { return filled("{\"devmac\":", "["); } },
        { "json: 11M nested {\"a\":",
          [] { return nested("{\"devmac\":1,\"a\":", "{\"a\":", "}", "}"); } },
        { "json: one object, 11M keys of one name",
          [] { return filled("{\"devmac\":\"x\"", ",\"k\":0", "}"); } },
        { "json: one object, 5M keys", [] { return distinctKeys(); } },
        { "json: one object, 33M array items",
          [] { return filled("{\"devmac\":[", "0,", "0]}"); } },
        { "json: one string of 64 MiB", [] { return filled("{\"devmac\":\"", "a", "\"}"); } },
        { "json: 5.6M report objects", [] { return filled("", "{\"report\":1}\n"); } },
        { "json: 1M device objects", [=] { return filled("", "{\"devmac\":1}\n"); } },
        { "json lines: 6.1M escaped keys of one name",
          [=] { return filled("{\"mac\":1,\"ip\":2", ",\"\\u0061\":0", "}"); } },
        { "written: Save text, 50,000 devices",
          [=] { return save(bigDevices(50000, aliasToFill(50000, save))); } },
        { "written: CSV, 50,000 devices",
          [=] { return csv(bigDevices(50000, aliasToFill(50000, csv))); } },
        { "written: JSON lines, 50,000 devices",
          [=] { return lines(bigDevices(50000, aliasToFill(50000, lines))); } },
        { "written: table, 50,000 devices",
          [=] { return table(bigDevices(50000, aliasToFill(50000, table))); } },
        { "written: CSV, 2,000 devices, long names",
          [=] { return csv(bigDevices(2000, aliasToFill(2000, csv))); } },
    };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--read"))
        return readOne(arguments.at(2));

    // [FILTER] [--keep DIR]: only the inputs whose name holds FILTER; the
    // files left in DIR, named after the inputs, for a profiler.
    QString filter;
    QString keep;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--keep") && i + 1 < arguments.size())
            keep = arguments.at(++i);
        else
            filter = arguments.at(i);
    }
    QTemporaryDir dir;
    std::printf("%-42s %8s %9s %9s %7s  %s\n", "input", "MiB", "read ms", "peak MiB", "x size",
                "result");
    for (const Input &input : inputs()) {
        if (!QString::fromUtf8(input.name).contains(filter))
            continue;
        const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("list"))
                                            : keep + QLatin1Char('/')
                + QString::fromUtf8(input.name)
                      .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("-"));
        qint64 size = 0;
        {
            const QByteArray bytes = input.bytes();
            size = bytes.size();
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--read"), path });
        child.waitForFinished(-1);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || figures.size() < 4) {
            std::printf("%-42s %8.1f  the reader did not end well (exit %d)\n", input.name,
                        size / 1048576.0, child.exitCode());
            continue;
        }
        const double peak = figures.at(1).toLongLong() / 1024.0;
        const double base = figures.at(2).toLongLong() / 1024.0;
        const long long devices = figures.at(3).toLongLong();
        const QByteArray result = devices >= 0 ? "read, " + QByteArray::number(devices) + " devices"
                                               : "refused: " + figures.mid(4).join(' ');
        std::printf("%-42s %8.1f %9.1f %9.1f %7.2f  %s\n", input.name, size / 1048576.0,
                    figures.at(0).toDouble(), peak, (peak - base) / (size / 1048576.0),
                    result.constData());
        std::fflush(stdout);
    }
    return 0;
}
