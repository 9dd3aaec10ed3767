// SPDX-License-Identifier: MIT
#ifndef REPORTWRITER_H
#define REPORTWRITER_H

#include "core/io/filewriter.h"
#include "core/report/handoverreport.h"

#include <QByteArray>
#include <QLocale>
#include <QPageSize>

class QWidget;

// The handover report as the window hands it over: the one HTML page
// (HandoverReport), that page printed to PDF by Qt's own writer, or sent to
// a printer after a preview. Every file goes through the one file writer.
namespace ReportWriter {

enum class Form { Html, Pdf };

// Letter where the locale measures in inches, as the US does; else A4.
QPageSize pageSize(const QLocale &locale = QLocale());

// The report's HTML laid out on pages of size, across, as PDF bytes.
QByteArray pdf(const QByteArray &html, const QPageSize &size);

// Writes the report of input to path in form; false with the file's error.
bool write(const QString &path, Form form, const HandoverReport::Input &input, FileError *error);

// Shows the print preview of the report (objectName "reportPreview"); the
// operator prints from there or closes it.
void preview(QWidget *parent, const HandoverReport::Input &input);

} // namespace ReportWriter

#endif // REPORTWRITER_H
