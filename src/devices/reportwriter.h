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
// In *leftOut, if given, the rows its tables left out (HandoverReport::html()).
bool write(const QString &path, Form form, const HandoverReport::Input &input, FileError *error,
           int *leftOut = nullptr);

// Where Qt can use fonts off the thread that draws the window (its
// ThreadedFontRendering, which only its private headers tell): the xcb,
// offscreen and Windows platforms.
bool layoutOffTheWindow(const QString &platformName);

// True while writeAside() writes a PDF; the program writes one at a time.
bool writingAside();

// Brings the busy dialog of the PDF being written to the front.
void showWritingAside();

// As write(), but a PDF is laid out and written in a thread of its own
// while a busy dialog (objectName "reportBusy") names path and the caller's
// event loop goes on, so that the window is drawn and its searches go on;
// returns once the file is written or has failed. Where the platform cannot
// use fonts off the window's thread, the PDF is made here. While another
// PDF is written: false at once, with nothing started.
bool writeAside(QWidget *parent, const QString &path, Form form, const HandoverReport::Input &input,
                FileError *error, int *leftOut = nullptr);

// Shows the print preview of the report (objectName "reportPreview"); the
// operator prints from there or closes it.
void preview(QWidget *parent, const HandoverReport::Input &input);

} // namespace ReportWriter

#endif // REPORTWRITER_H
