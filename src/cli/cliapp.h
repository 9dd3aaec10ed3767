// SPDX-License-Identifier: MIT
#ifndef CLIAPP_H
#define CLIAPP_H

#include "clioptions.h"
#include "interruptwatcher.h"
#include "core/io/filewriter.h"
#include "core/list/devicetracker.h"
#include "core/search/devicewatch.h"
#include "core/site/sitefile.h"
#include "core/survey/savedlist.h"
#include "core/search/searchgroup.h"
#include "core/metrics/metricsfile.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

// One run of the command line: one search, or a watch, on one or every
// usable address, then the exit status through QCoreApplication::exit().
class CliApp : public QObject
{
    Q_OBJECT

public:
    explicit CliApp(const CliOptions &options, QObject *parent = nullptr);
    ~CliApp() override;

    // Starts; false with the exit status in *status when it is already done.
    bool start(int *status);

private slots:
    void cycleEnded();
    // A watch's next search, unless its standard output has closed.
    void periodDue();
    void startCycle();
    void interrupted();

private:
    bool chooseEntries(QList<InterfaceSelection::Entry> *entries);
    // Opens the searches: every one, or with --all-interfaces every one
    // that opens, each that does not told and left out; false when none is.
    bool openSearches();
    // Whether some address asked for could not be opened, and was not searched.
    bool searchedPartly() const;
    // Every search's devices, and the addresses and MACs they share as
    // warning lines grouped by cause (DeviceOutput::warningLines()).
    QList<FoundDevice> collect(QStringList *conflicts);
    // The devices' own warnings as lines, grouped by cause on each interface.
    QStringList ownWarnings(const QList<FoundDevice> &devices) const;
    void reportNotices();
    void finishSearch();
    // Prints the comparison with m_saved; the exit status.
    int printComparison(const QList<FoundDevice> &found);
    // How -o is written.
    FileWriter::Options outputOptions() const;
    bool writeOut(const QByteArray &bytes);
    // The firmware of the devices found, each model's versions, as warning
    // lines grouped as the others, when a device is not on its model's.
    QStringList firmwareWarnings(const QList<FoundDevice> &found) const;
    // --save-site and --report after a search; false when one failed, told.
    bool saveSite(const QList<FoundDevice> &found);
    bool writeReport(const QList<FoundDevice> &found);
    // Tells on standard error why each search that listed nothing found
    // nothing; the same as JSON lines for --format jsonl, else nothing.
    QByteArray explainEmptySearches();
    void finish(int status);
    // After a search: the metrics file rewritten. A failure is told when
    // writes start failing or fail for another reason, and counted; the
    // watch goes on, and its exit status is then 2.
    void writeMetrics(const QList<DeviceTracker::Event> &events);

    const CliOptions m_options;
    SavedList::List m_saved;
    // The site of --site: its expected devices are m_saved's.
    SiteFile::Site m_site;
    bool m_hasSite = false;
    // One search per address, made in start().
    std::unique_ptr<SearchGroup> m_group;
    // What the searches saw; for --watch, when the next is due.
    DeviceWatch m_watch;
    InterruptWatcher m_interrupts;
    // The last search's conflicts, sorted: a watch tells only new ones.
    QStringList m_lastConflicts;
    bool m_stopping = false;
    std::unique_ptr<MetricsFile> m_metrics;
    int m_metricsFailures = 0;
    // The reason of the failing writes last told; empty once a write works.
    QString m_metricsError;
};

#endif // CLIAPP_H
