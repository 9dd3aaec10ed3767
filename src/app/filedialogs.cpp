// SPDX-License-Identifier: MIT
#include "filedialogs.h"

#include "core/platform/settingsstore.h"

#include <QFileDialog>
#include <QFileInfo>

namespace FileDialogs {

namespace {

const QString stateKey = QStringLiteral("fileDialog/state");

// The portable copy's one dialog, made on first use and deliberately never
// deleted: its destructor is what would write to the system's place.
QFileDialog *portableDialog(const QString &programFolder)
{
    static QFileDialog *const dialog = [&] {
        auto *made = new QFileDialog;
        made->restoreState(SettingsStore::open(programFolder)->value(stateKey).toByteArray());
        return made;
    }();
    return dialog;
}

QString run(QWidget *parent, const QString &caption, QFileDialog::AcceptMode mode,
            const QString &proposed, const QString &filters, QString *chosenFilter,
            const QString &programFolder)
{
    QFileDialog *dialog = portableDialog(programFolder);
    dialog->setWindowTitle(caption);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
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
    SettingsStore::open(programFolder)->setValue(stateKey, dialog->saveState());
    if (!accepted)
        return QString();
    if (chosenFilter)
        *chosenFilter = dialog->selectedNameFilter();
    return dialog->selectedFiles().value(0);
}

} // namespace

QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
                     const QString &filters, QString *chosenFilter, const QString &programFolder)
{
    if (!SettingsStore::isPortable(programFolder))
        return QFileDialog::getSaveFileName(parent, caption, proposed, filters, chosenFilter);
    return run(parent, caption, QFileDialog::AcceptSave, proposed, filters, chosenFilter,
               programFolder);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &filters,
                     const QString &programFolder)
{
    if (!SettingsStore::isPortable(programFolder))
        return QFileDialog::getOpenFileName(parent, caption, QString(), filters);
    return run(parent, caption, QFileDialog::AcceptOpen, QString(), filters, nullptr,
               programFolder);
}

} // namespace FileDialogs
