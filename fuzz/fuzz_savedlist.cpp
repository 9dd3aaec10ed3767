// SPDX-License-Identifier: MIT
// Reads one fuzz input as a list saved before, as --compare and the window's
// Compare do with any file they are given, and checks what a reader must
// keep to: a refusal names the file and leaves the list as it was, no list
// holds more devices than the bound, the devices read compare with
// themselves as the same, and what the tool writes of them in each of its
// forms it reads back as the same devices.
#include "core/format/listformats.h"
#include "core/survey/devicecomparison.h"
#include "core/survey/savedlist.h"
#include "core/list/devicecolumns.h"
#include "core/output/deviceoutput.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int maxDevices = 64;

[[noreturn]] void failure(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz harness: %s\n%s\n", what, qUtf8Printable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    SavedList::List list;
    list.devices << FoundDevice();
    list.devices.first().device.alias = QStringLiteral("before");
    QString error;
    if (!SavedList::parse(input, QStringLiteral("fuzz.txt"), &list, &error, maxDevices)) {
        if (list.devices.size() != 1
            || list.devices.first().device.alias != QLatin1String("before"))
            failure("a refused file changed the list");
        if (!error.startsWith(QLatin1String("fuzz.txt, line "))
            && !error.startsWith(QLatin1String("fuzz.txt, object ")))
            failure("a refusal names no place in the file", error);
        return 0;
    }
    if (list.devices.size() > maxDevices)
        failure("a list holds more devices than its bound");
    const auto counts = DeviceComparison::countsOf(
        DeviceComparison::compareAll(list.devices, list.devices, list.hasInterfaces));
    if (counts.added > 0 || counts.missing > 0)
        failure("a list does not find its own devices");

    // The Save text is left out: devices read back keep no JSON of their own.
    for (const auto format :
         { DeviceOutput::Format::Table, DeviceOutput::Format::Csv, DeviceOutput::Format::Jsonl }) {
        const QByteArray written = ListFormats::render(format, list.devices, list.hasInterfaces);
        SavedList::List again;
        if (!SavedList::parse(written, QStringLiteral("again.txt"), &again, &error, maxDevices))
            failure("a list the tool wrote is refused", error);
        if (again.devices.size() != list.devices.size())
            failure("a list the tool wrote reads back with another count of devices");
        // The table cuts a cell that would make it far larger than the CSV:
        // its start stays, and the ellipsis marks the cut.
        const auto readsBack = [format](const QString &written, const QString &read) {
            const QString was = SavedList::keptText(written);
            const QString is = SavedList::keptText(read);
            return was == is
                || (format == DeviceOutput::Format::Table && is.endsWith(QChar(0x2026))
                    && was.startsWith(is.chopped(1)));
        };
        for (int i = 0; i < list.devices.size(); ++i) {
            const FoundDevice &before = list.devices.at(i);
            const FoundDevice &after = again.devices.at(i);
            for (int column = 0; column < DeviceColumns::Count; ++column) {
                if (!readsBack(DeviceColumns::text(before.device, column),
                               DeviceColumns::text(after.device, column)))
                    failure("a field the tool wrote reads back otherwise",
                            DeviceColumns::text(before.device, column));
            }
            if (list.hasInterfaces && !readsBack(before.interfaceAddress, after.interfaceAddress))
                failure("an interface the tool wrote reads back otherwise",
                        before.interfaceAddress);
        }
    }
    return 0;
}
