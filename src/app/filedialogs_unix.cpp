// SPDX-License-Identifier: MIT
#include "filedialogs_p.h"

#include "core/platform/settingsstore.h"

#include <QFileDialog>
#include <QFileInfo>

namespace FileDialogs {

namespace {

QString stateKey() { return stateGroup() + QStringLiteral("/state"); }

// The portable copy's one dialog, made on first use and deliberately never
// deleted: its destructor is what would write to the system's place.
QFileDialog *portableDialog(const QString &programFolder)
{
    static QFileDialog *const dialog = [&] {
        auto *made = new QFileDialog;
        made->restoreState(SettingsStore::open(programFolder)->value(stateKey()).toByteArray());
        return made;
    }();
    return dialog;
}

} // namespace

QString runPortable(QWidget *parent, const QString &caption, bool save, const QString &proposed,
                    const QString &filters, QString *chosenFilter, const QString &programFolder)
{
    QFileDialog *dialog = portableDialog(programFolder);
    dialog->setWindowTitle(caption);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilters(filters.split(QStringLiteral(";;")));
    if (!proposed.isEmpty()) {
        const QFileInfo file(proposed);
        dialog->setDirectory(file.absolutePath());
        dialog->selectFile(file.fileName());
    } else {
        dialog->selectFile(QString());
    }
    // A child of the window that asked while it shows, as the static
    // functions' dialog is, so that it is placed over it and blocks it; a
    // child no more afterwards, so that the window's end does not end it.
    dialog->setParent(parent ? parent->window() : nullptr, Qt::Dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    dialog->setParent(nullptr, Qt::Dialog);
    SettingsStore::open(programFolder)->setValue(stateKey(), dialog->saveState());
    if (!accepted)
        return QString();
    if (chosenFilter)
        *chosenFilter = dialog->selectedNameFilter();
    return dialog->selectedFiles().value(0);
}

} // namespace FileDialogs
