// SPDX-License-Identifier: MIT
#include "filedialogs.h"
#include "filedialogs_p.h"

#include "core/platform/settingsstore.h"

#include <QFileDialog>

namespace FileDialogs {

QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                     const QString &filters, QString *chosenFilter, const QString &programFolder)
{
    if (!SettingsStore::isPortable(programFolder))
        return QFileDialog::getSaveFileName(parent, caption, proposed, filters, chosenFilter);
    return runPortable(parent, caption, true, proposed, filters, chosenFilter, programFolder);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filters,
                     const QString &programFolder)
{
    if (!SettingsStore::isPortable(programFolder))
        return QFileDialog::getOpenFileName(parent, caption, QString(), filters);
    return runPortable(parent, caption, false, QString(), filters, nullptr, programFolder);
}

} // namespace FileDialogs
