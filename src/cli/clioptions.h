// SPDX-License-Identifier: MIT
#ifndef CLIOPTIONS_H
#define CLIOPTIONS_H

#include "core/output/deviceoutput.h"
#include "core/search/discoverysearch.h"

#include <QString>
#include <QStringList>

// What the command line asked for.
struct CliOptions
{
    bool listInterfaces = false;
    // An address or interface name; empty: the first usable entry.
    QString chosenInterface;
    bool allInterfaces = false;
    int durationMs = DiscoverySearch::cycleMs;
    // 0: one search; else the period of a watch.
    int watchMs = 0;
    int goneAfter = 3;
    DeviceOutput::Format format = DeviceOutput::Format::Table;
    QString outputFile;
    // A saved list to compare the search with; empty: no comparison.
    QString compareFile;
    // A site's record: compared with as a saved list, its places added to
    // every form of output and its firmware targets judged; empty: none.
    QString siteFile;
    // Where the search is saved as a site (with siteFile's details kept).
    QString saveSiteFile;
    // Where the handover report of the search is written, as HTML.
    QString reportFile;
    bool changesOnly = false;
    // Where each search's devices and figures go for Prometheus; empty: nowhere.
    QString metricsFile;

    bool operator==(const CliOptions &other) const;
};

namespace CliExit {
// PartlySearched: an address of --all-interfaces could not be opened, the
// others were searched; it stands in place of 0, 1 and 3.
enum Code { Found = 0, NoneFound = 1, Error = 2, Differs = 3, PartlySearched = 4 };
} // namespace CliExit

enum class ParseOutcome { Run, Help, Version, Error };

// Reads the arguments (program name first). For Help and Version *message
// holds what to print on standard output, for Error why.
ParseOutcome parseCliOptions(const QStringList &arguments, CliOptions *options, QString *message);

#endif // CLIOPTIONS_H
