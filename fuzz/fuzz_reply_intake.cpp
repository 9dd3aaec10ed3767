// SPDX-License-Identifier: MIT
// Feeds every fuzz input as reply datagrams to the intake of one long-lived
// window, so the list grows across inputs the way it does during a search,
// and checks the list, the table and the counters after each datagram.
#include "intakeharness.h"
#include "widget.h"

#include <cstddef>
#include <cstdint>

namespace {
// Clearing now and then keeps memory and the cost of the checks bounded.
constexpr int inputsPerClear = 1000;
constexpr int maxListed = 2000;
// One deeply nested reply prints to megabytes of export text.
constexpr qint64 maxHeldJsonBytes = qint64(64) << 20;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    IntakeHarness::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int inputs = 0;
    IntakeHarness &harness = IntakeHarness::instance();
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    for (const QByteArray &datagram : harness.datagramsFor(input))
        harness.feed(datagram);

    if (++inputs % inputsPerClear == 0 || harness.widget().devices().size() > maxListed
        || harness.heldJsonBytes() > maxHeldJsonBytes)
        harness.clear();
    return 0;
}
