// SPDX-License-Identifier: MIT
#ifndef FILEDIALOGS_P_H
#define FILEDIALOGS_P_H

#include <QString>

class QWidget;

namespace FileDialogs {

// The portable copy's dialog, in a file of each system: it keeps its state
// in the copy's own settings (the group stateGroup) and writes nothing to
// the system's place. save: a save dialog, else one to open an existing
// file; the rest as saveFileName() takes it.
QString runPortable(QWidget *parent, const QString &caption, bool save, const QString &proposed,
                    const QString &filters, QString *chosenFilter, const QString &programFolder);

inline QString stateGroup() { return QStringLiteral("fileDialog"); }

} // namespace FileDialogs

#endif // FILEDIALOGS_P_H
