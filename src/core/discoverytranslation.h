// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>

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
// The core's counted texts: text, marked with QT_TRANSLATE_N_NOOP(context, ...),
// for count. Read in English too where no application runs to hold a translator.
QString counted(const char *context, const char *text, quint64 count);
} // namespace DiscoveryTranslation
