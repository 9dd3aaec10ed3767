// SPDX-License-Identifier: MIT
#include "sitedialogs.h"

#include "plaintext.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Makes one line edit as a child of parent, which deletes it. The name is what a lookup by
// objectName finds, and a text longer than maxLength is cut to it, so a field holds no more than
// the limit its caller passes.
QLineEdit *field(QWidget *parent, const char *name, const QString &text, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    edit->setText(text);
    return edit;
}

// Makes the button row both dialogs end with. The buttons only close the dialog with its result;
// nothing is stored here, so the caller must test exec() for Accepted before it reads place() or
// details().
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttons"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// The fields are made in the order of the members, which is also the order Tab walks through them.
// Each starts with the text of place, so accepting without typing gives the same place back, apart
// from spaces at the ends.
LocationNoteDialog::LocationNoteDialog(const QString &device, const SiteFile::Place &place,
                                       QWidget *parent)
    : QDialog(parent)
    , m_room(field(this, "roomEdit", place.room, SiteFile::maxPlaceLength))
    , m_rack(field(this, "rackEdit", place.rack, SiteFile::maxPlaceLength))
    , m_note(field(this, "noteEdit", place.note, SiteFile::maxPlaceLength))
{
    setObjectName(QStringLiteral("locationNoteDialog"));
    setWindowTitle(tr("Location and note"));
    auto *about = new QLabel(this);
    about->setObjectName(QStringLiteral("deviceLabel"));
    // The device's name and MAC come from the network: never markup.
    PlainText::setText(about,
                       tr("%1\nThey stay with the device's MAC address when its IP "
                          "address changes.")
                           .arg(device));
    m_room->setPlaceholderText(tr("e.g. Room 2.14"));
    m_rack->setPlaceholderText(tr("e.g. rack A3"));
    auto *form = new QFormLayout;
    // The letter after & is the row's Alt shortcut and has to differ between rows: Room takes R,
    // so Rack uses its a.
    form->addRow(tr("&Room:"), m_room);
    form->addRow(tr("R&ack:"), m_rack);
    form->addRow(tr("&Note:"), m_note);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    // Fixes the width at 420 and takes the height from the layout, so it has to come after every
    // row and button is added.
    resize(420, sizeHint().height());
}

// Spaces at both ends are dropped, so a field of spaces alone counts as empty. The values go in by
// position as room, rack, note; all are strings, so the compiler would not notice two of them
// swapped.
SiteFile::Place LocationNoteDialog::place() const
{
    return SiteFile::Place { m_room->text().trimmed(), m_rack->text().trimmed(),
                             m_note->text().trimmed() };
}

SiteDetailsDialog::SiteDetailsDialog(const QString &title, const SiteFile::Details &details,
                                     QWidget *parent)
    : QDialog(parent)
    , m_name(field(this, "siteNameEdit", details.name, SiteFile::maxDetailLength))
    , m_customer(field(this, "customerEdit", details.customer, SiteFile::maxDetailLength))
    , m_address(field(this, "addressEdit", details.address, SiteFile::maxDetailLength))
    , m_contact(field(this, "contactEdit", details.contact, SiteFile::maxDetailLength))
    , m_notes(field(this, "siteNotesEdit", details.notes, SiteFile::maxDetailLength))
{
    setObjectName(QStringLiteral("siteDetailsDialog"));
    setWindowTitle(title);
    auto *form = new QFormLayout;
    form->addRow(tr("&Site:"), m_name);
    // Customer takes C, so Contact below uses its o.
    form->addRow(tr("&Customer:"), m_customer);
    form->addRow(tr("&Address:"), m_address);
    form->addRow(tr("C&ontact:"), m_contact);
    form->addRow(tr("&Notes:"), m_notes);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this));
    resize(480, sizeHint().height());
}

// Trims as LocationNoteDialog::place() does. The values must keep the order of the members of
// SiteFile::Details, here name, customer, address, contact, notes.
SiteFile::Details SiteDetailsDialog::details() const
{
    return SiteFile::Details { m_name->text().trimmed(), m_customer->text().trimmed(),
                               m_address->text().trimmed(), m_contact->text().trimmed(),
                               m_notes->text().trimmed() };
}
