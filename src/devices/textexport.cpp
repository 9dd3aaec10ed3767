// SPDX-License-Identifier: MIT
#include "widget.h"
#include "filedialogs.h"
#include "noticebox.h"

#include "core/format/csvformat.h"
#include "core/format/textformat.h"
#include "core/io/filewriter.h"
#include "core/output/deviceexport.h"
#include "core/output/deviceoutput.h"

void Widget::on_saveBtn_clicked()
{
    const QString csvFilter = tr("CSV File(*.csv)");
    QString chosenFilter;
    const QString fileName = FileDialogs::saveFileName(
        this, tr("save"), QStringLiteral("./deviceinfo.txt"),
        tr("txt File(*.txt)") + QStringLiteral(";;") + csvFilter, &chosenFilter);
    if (fileName.isEmpty())
        return;
    saveDevices(fileName, chosenFilter == csvFilter ? Csv : TextExport);
}

bool Widget::saveDevices(const QString &path, SaveFormat format)
{
    // Devices of several addresses are saved with the one each answered on,
    // as the command line's CSV has them; the devices' own text never changes.
    const QByteArray bytes = format == Csv
        ? (listsInterfaces() ? CsvFormat::write(search->listed(), true)
                             : CsvFormat::text(deviceList.records()))
        : TextFormat::write(deviceList.records());
    FileWriter::Options options;
    // The text export has the platform's line ends, as it always had.
    options.textLineEnds = format == TextExport;
    options.inPlace = true;
    FileError error;
    if (FileWriter::write(path, bytes, options, &error))
        return true;
    notices->showError(error.message(tr("Could not save the device list to %1: %2")));
    return false;
}
