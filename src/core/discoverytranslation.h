// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>

#include <climits>

// The texts' translations, compiled into the core from resources/translations.
// Texts with a count are written with %n and take their English forms ("1 device",
// "2 devices") from the English translation, which also stands in for every
// language that has none of its own. Every program that links the core installs
// it as its QCoreApplication starts.
namespace DiscoveryTranslation {
// The resource holding the translation for locale, or the English one.
QString fileFor(const QLocale &locale);
// Installs that translation into the running application; false if none loads.
bool install(const QLocale &locale = QLocale());
// A tally as the n of a %n text, which Qt takes as an int.
inline int counted(quint64 n) { return int(qMin(n, quint64(INT_MAX))); }
} // namespace DiscoveryTranslation
