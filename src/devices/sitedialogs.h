// SPDX-License-Identifier: MIT
#ifndef SITEDIALOGS_H
#define SITEDIALOGS_H

#include "core/site/sitefile.h"

#include <QDialog>

class QLineEdit;

// Where a device is mounted and the note about it, typed by the operator:
// plain one-line fields, each as long as a site file keeps.
class LocationNoteDialog : public QDialog
{
    Q_OBJECT

public:
    // device names the device in the dialog's text, shown as plain text.
    LocationNoteDialog(const QString &device, const SiteFile::Place &place,
                       QWidget *parent = nullptr);
    SiteFile::Place place() const;

private:
    QLineEdit *m_room;
    QLineEdit *m_rack;
    QLineEdit *m_note;
};

// A site's name and details, for a new site or one open.
class SiteDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    SiteDetailsDialog(const QString &title, const SiteFile::Details &details,
                      QWidget *parent = nullptr);
    SiteFile::Details details() const;

private:
    QLineEdit *m_name;
    QLineEdit *m_customer;
    QLineEdit *m_address;
    QLineEdit *m_contact;
    QLineEdit *m_notes;
};

#endif // SITEDIALOGS_H
