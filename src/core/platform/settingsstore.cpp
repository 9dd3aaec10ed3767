// SPDX-License-Identifier: MIT
#include "core/platform/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace SettingsStore {

// Picks the settings' place by whether a file of this name lies in the program's folder. open()
// and isPortable() both ask portableFile(), so their answers agree.
QString portableFileName() { return QStringLiteral("talvorn-discovery.ini"); }

namespace {

QString folderOf(const QString &programFolder)
{
    return programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
}

QFileInfo portableFile(const QString &programFolder)
{
    return QFileInfo(QDir(folderOf(programFolder)).filePath(portableFileName()));
}

} // namespace

std::unique_ptr<QSettings> open(const QString &programFolder)
{
    const QFileInfo portable = portableFile(programFolder);
    // The file is only looked for, not created to mark a copy as portable; a folder of that name
    // does not count.
    if (portable.isFile())
        return std::make_unique<QSettings>(portable.filePath(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("TALVORN"),
                                       QStringLiteral("talvorn-discovery"));
}

bool isPortable(const QString &programFolder) { return portableFile(programFolder).isFile(); }

} // namespace SettingsStore
