// SPDX-License-Identifier: MIT
#include "sitesession.h"

#include <QFileInfo>

// Holds the one site open in the window, with its path, a flag for unsaved changes, and the
// firmware and mark state of the listed rows. Opening, creating, saving, closing and editing set
// their state first and emit changed() last, so a slot that reads the session back sees the
// finished state. Reading and saving work on a copy that replaces the record only on success.
// Whatever replaces the site also calls clearFirmware(), after m_site is set, because the new
// summary is built from that site's targets.
SiteSession::SiteSession(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("siteSession"));
}

QString SiteSession::shownName() const
{
    if (!m_site.details.name.isEmpty())
        return m_site.details.name;
    if (!m_path.isEmpty())
        return QFileInfo(m_path).fileName();
    return tr("new site");
}

void SiteSession::openNew(const SiteFile::Details &details)
{
    m_site = SiteFile::Site();
    m_site.details = details;
    m_path.clear();
    m_open = true;
    // A new site exists in no file yet, so it counts as modified until its first save.
    m_modified = true;
    clearFirmware();
    emit changed();
}

bool SiteSession::open(const QString &path, QString *error)
{
    SiteFile::Site site;
    // Only a regular file: a pipe nobody writes would hold the window.
    if (!SiteFile::readRegular(path, &site, error))
        return false;
    m_site = site;
    m_path = path;
    m_open = true;
    m_modified = false;
    clearFirmware();
    emit changed();
    return true;
}

bool SiteSession::save(const QString &path, const QList<FoundDevice> &found, bool takeSearch,
                       FileError *error)
{
    // The expected devices are replaced in a copy, so a failed write leaves the record, its path
    // and the modified flag as they were.
    const SiteFile::Site saved = takeSearch ? SiteFile::withExpected(m_site, found) : m_site;
    if (!SiteFile::write(path, saved, error))
        return false;
    m_site = saved;
    m_path = path;
    m_modified = false;
    emit changed();
    return true;
}

void SiteSession::close()
{
    m_open = false;
    m_modified = false;
    m_site = SiteFile::Site();
    m_path.clear();
    clearFirmware();
    emit changed();
}

void SiteSession::setDetails(const SiteFile::Details &details)
{
    // Accepting the details dialog without a change must not mark the site as unsaved.
    if (details == m_site.details)
        return;
    m_site.details = details;
    m_modified = true;
    emit changed();
}

bool SiteSession::setPlace(const DEVICEINFO &device, const SiteFile::Place &place)
{
    // An unchanged place is a success without a write, so a false from here means the site refused
    // to keep the place.
    if (place == m_site.placeOf(device))
        return true;
    if (!m_site.setPlace(device, place))
        return false;
    m_modified = true;
    emit changed();
    return true;
}

QList<FoundDevice> SiteSession::placed(const QList<FoundDevice> &found) const
{
    return m_open ? m_site.placed(found) : found;
}

QList<int> SiteSession::appendFirmware(const DEVICEINFO &device)
{
    if (!m_open)
        return {};
    return m_firmware.append(device);
}

// Forgets the rows' firmware and marks together. The caller then has to append the rows again from
// the first one, since the summary is indexed by row.
void SiteSession::clearFirmware()
{
    m_firmware = FirmwareSummary(m_site.targets);
    m_marked.clear();
    m_markedCount = 0;
}

// Counts changes, not calls. On an empty list, setMarked(4, true) grows it to five rows, the new
// ones unmarked, and the count becomes 1; the same call again returns early and leaves it at 1.
void SiteSession::setMarked(int row, bool marked)
{
    if (row >= m_marked.size())
        m_marked.resize(row + 1);
    if (m_marked.at(row) == marked)
        return;
    m_marked[row] = marked;
    m_markedCount += marked ? 1 : -1;
}
