// SPDX-License-Identifier: MIT
#include "core/report/reportinput.h"

#include "core/discoveryversion.h"
#include "core/search/searchgroup.h"

#include <QFileInfo>
#include <QSysInfo>

namespace HandoverReport {

// Gathers the report's input from a group of searches: time, host name and version are read at the
// call, and devices and site are copied in. The comparison is not filled here and stays empty.
Input inputOf(const SearchGroup &group, const QList<FoundDevice> &devices,
              const SiteFile::Site *site, const QString &sitePath)
{
    Input input;
    input.hasSite = site != nullptr;
    if (site) {
        input.site = *site;
        input.siteFileName = QFileInfo(sitePath).fileName();
    }
    input.madeAt = QDateTime::currentDateTime();
    input.hostName = QSysInfo::machineHostName();
    input.toolVersion = QStringLiteral(DISCOVERY_VERSION);
    for (int i = 0; i < group.size(); ++i) {
        // Its failure was told where it happened, not among the searches.
        if (group.at(i).receiver() && !group.isOpen(i))
            continue;
        Search search = Search::of(group.at(i));
        // Searches that share a list would each tell that list's whole figures, so those read by
        // Search::of() are replaced by what the group assigns to this index.
        const IntakeCounters counters = group.listCountersOf(i);
        search.refused = counters.refused;
        search.duplicates = counters.duplicates;
        search.unlisted = counters.unlisted;
        input.searches << search;
    }
    input.devices = devices;
    return input;
}

} // namespace HandoverReport
