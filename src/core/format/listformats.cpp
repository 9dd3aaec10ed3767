// SPDX-License-Identifier: MIT
#include "core/format/listformats.h"

#include "core/format/csvformat.h"
#include "core/format/jsonlinesformat.h"
#include "core/format/tableformat.h"
#include "core/format/textformat.h"

namespace ListFormats {

// Hands the device list to the writer of the chosen format; the two column flags reach only the
// table and CSV, while the Save text is made from the records recordsOf() takes out of the list.
QByteArray render(DeviceOutput::Format format, const QList<FoundDevice> &devices,
                  bool withInterface, bool withPlace)
{
    switch (format) {
    case DeviceOutput::Format::Table:
        return TableFormat::write(devices, withInterface, withPlace);
    case DeviceOutput::Format::Jsonl:
        return JsonLinesFormat::write(devices);
    case DeviceOutput::Format::Csv:
        return CsvFormat::write(devices, withInterface, withPlace);
    case DeviceOutput::Format::Export:
        break;
    }
    // Export breaks out to here, so a value outside the enumerators also gets the Save text.
    return TextFormat::write(recordsOf(devices));
}

} // namespace ListFormats
