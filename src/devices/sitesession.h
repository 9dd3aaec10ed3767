// SPDX-License-Identifier: MIT
#ifndef SITESESSION_H
#define SITESESSION_H

#include "core/io/filewriter.h"
#include "core/list/firmwaresummary.h"
#include "core/site/sitefile.h"

#include <QObject>
#include <QVector>

// The site open in the window: its record as read or last saved with the
// places typed since, and the firmware of the listed rows judged by its
// targets. With none open it holds nothing and the window is as it always
// was: no Location or Note column, no firmware mark.
class SiteSession : public QObject
{
    Q_OBJECT

public:
    explicit SiteSession(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    const SiteFile::Site &site() const { return m_site; }
    // Where it was read from or last saved to; empty for a new site.
    QString path() const { return m_path; }
    // The site's own name, else its file's, else "new site".
    QString shownName() const;
    // Whether details or places changed since it was opened or saved.
    bool isModified() const { return m_modified; }

    void openNew(const SiteFile::Details &details);
    // A site file, or a saved list of the tool's other forms as a site with
    // no places; false with the file and its first bad line in *error, and
    // what was open stays open.
    bool open(const QString &path, QString *error);
    // Writes the site to path, with found as its expected devices where
    // takeSearch; what is open is unchanged on failure.
    bool save(const QString &path, const QList<FoundDevice> &found, bool takeSearch,
              FileError *error);
    void close();

    void setDetails(const SiteFile::Details &details);
    SiteFile::Place placeOf(const DEVICEINFO &device) const { return m_site.placeOf(device); }
    // False where the device reports no MAC, which a place is kept by.
    bool setPlace(const DEVICEINFO &device, const SiteFile::Place &place);
    // found with each device's location and note.
    QList<FoundDevice> placed(const QList<FoundDevice> &found) const;

    // The listed rows' firmware, appended in row order while a site is
    // open; the rows whose mark changed by it.
    QList<int> appendFirmware(const DEVICEINFO &device);
    void clearFirmware();
    const FirmwareSummary &firmware() const { return m_firmware; }
    bool drifts(int row) const
    {
        return row >= 0 && row < m_firmware.size() && m_firmware.drifts(row);
    }

    // The rows marked as needing attention for any cause, so that the bar
    // counts a device once however many causes it has.
    void setMarked(int row, bool marked);
    int markedCount() const { return m_markedCount; }

signals:
    // Opened, closed, saved, or its details or a place changed.
    void changed();

private:
    bool m_open = false;
    bool m_modified = false;
    SiteFile::Site m_site;
    QString m_path;
    FirmwareSummary m_firmware;
    QVector<bool> m_marked;
    int m_markedCount = 0;
};

#endif // SITESESSION_H
