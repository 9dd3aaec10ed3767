// SPDX-License-Identifier: MIT
#include "core/discoverytranslation.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <climits>

// Outside any namespace, as the resource's own functions are.
static void initTranslations() { Q_INIT_RESOURCE(translations); }

namespace {
const QString folder = QStringLiteral(":/i18n/");
const QString stem = QStringLiteral("talvorn-discovery_");

void installAtStart() { DiscoveryTranslation::install(); }
} // namespace

// Before the first text is looked up, in the window, the command line and the tests alike.
Q_COREAPP_STARTUP_FUNCTION(installAtStart)

QString DiscoveryTranslation::fileFor(const QLocale &locale)
{
    initTranslations();
    for (QString name : locale.uiLanguages()) {
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
        // "de_AT" falls back to "de".
        for (;;) {
            const QString path = folder + stem + name + QStringLiteral(".qm");
            if (QFile::exists(path))
                return path;
            const int cut = name.lastIndexOf(QLatin1Char('_'));
            if (cut <= 0)
                break;
            name.truncate(cut);
        }
    }
    return folder + stem + QStringLiteral("en.qm");
}

QString DiscoveryTranslation::counted(const char *context, const char *text, quint64 count)
{
    // Qt counts in an int; no search's tally comes near its end.
    const int n = int(qMin(count, quint64(INT_MAX)));
    if (QCoreApplication::instance())
        return QCoreApplication::translate(context, text, nullptr, n);
    static const QTranslator *const english = [] {
        auto *translator = new QTranslator;
        // Compiled in; were it missing, the source texts below stand in.
        static_cast<void>(translator->load(fileFor(QLocale(QLocale::English))));
        return translator;
    }();
    QString shown = english->translate(context, text, nullptr, n);
    if (shown.isEmpty())
        shown = QString::fromUtf8(text);
    return shown.replace(QLatin1String("%n"), QString::number(n));
}

bool DiscoveryTranslation::install(const QLocale &locale)
{
    if (!QCoreApplication::instance())
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(fileFor(locale)) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
