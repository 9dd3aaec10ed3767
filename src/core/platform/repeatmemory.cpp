// SPDX-License-Identifier: MIT
#include "core/platform/repeatmemory.h"

#include "core/platform/settingsstore.h"

namespace RepeatMemory {

namespace {

// Keeps the two numbers of the repeated search in the store SettingsStore::open() picks, bounding
// them both when written and when read, so that a value edited in the store cannot reach the
// caller out of range.
const QString secondsKey = QStringLiteral("repeat/seconds");
const QString goneAfterKey = QStringLiteral("repeat/goneAfter");

// A missing or non-numeric value gives the fallback; a number outside goes to the nearer bound, so
// 5 seconds become 10.
int bounded(const QVariant &value, int fallback, int low, int high)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? qBound(low, number, high) : fallback;
}

} // namespace

Settings recalled()
{
    const auto stored = SettingsStore::open();
    return { bounded(stored->value(secondsKey), defaultSeconds, minSeconds, maxSeconds),
             bounded(stored->value(goneAfterKey), defaultGoneAfter, minGoneAfter, maxGoneAfter) };
}

void remember(const Settings &settings)
{
    const auto stored = SettingsStore::open();
    stored->setValue(secondsKey, qBound(minSeconds, settings.seconds, maxSeconds));
    stored->setValue(goneAfterKey, qBound(minGoneAfter, settings.goneAfter, maxGoneAfter));
}

} // namespace RepeatMemory
