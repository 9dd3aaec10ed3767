// SPDX-License-Identifier: MIT
#include "core/platform/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace SettingsStore {

QString portableFileName() { return QStringLiteral("talvorn-discovery.ini"); }

std::unique_ptr<QSettings> open(const QString &programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                   : programFolder;
    const QFileInfo portable(QDir(folder).filePath(portableFileName()));
    if (portable.isFile())
        return std::make_unique<QSettings>(portable.filePath(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("TALVORN"),
                                       QStringLiteral("talvorn-discovery"));
}

} // namespace SettingsStore
