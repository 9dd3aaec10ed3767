// SPDX-License-Identifier: MIT
// Reads one fuzz input as a list saved before, as --compare and the window's
// Compare do with any file they are given, and checks what a reader must
// keep to: a refusal names the file and leaves the list as it was, no list
// holds more devices than the bound, and the devices read compare with
// themselves as the same.
#include "core/survey/devicecomparison.h"
#include "core/survey/savedlist.h"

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
        if (list.devices.size() != 1 || list.devices.first().device.alias != QLatin1String("before"))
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
    return 0;
}
