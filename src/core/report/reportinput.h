// SPDX-License-Identifier: MIT
#ifndef REPORTINPUT_H
#define REPORTINPUT_H

#include "core/report/handoverreport.h"

class SearchGroup;

namespace HandoverReport {

// The report's input made now, on this computer, by this tool: the
// searches of group, a card's list counted once, by its first address; an
// address that could not be opened is left out, as it searched nothing
// (one not opened yet is told with its zeros). devices as given, and the
// site when one is given, named by the file name of sitePath.
Input inputOf(const SearchGroup &group, const QList<FoundDevice> &devices,
              const SiteFile::Site *site = nullptr, const QString &sitePath = QString());

} // namespace HandoverReport

#endif // REPORTINPUT_H
