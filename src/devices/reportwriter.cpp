// SPDX-License-Identifier: MIT
#include "reportwriter.h"

#include <QBuffer>
#include <QMarginsF>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>

namespace ReportWriter {

namespace {

// The page's margins, as a browser prints the same page.
const QMarginsF pageMargins(HandoverReport::pageMarginHorizontal,
                            HandoverReport::pageMarginVertical,
                            HandoverReport::pageMarginHorizontal,
                            HandoverReport::pageMarginVertical);
// Across the page: Qt's rich text gives a table's columns only what their
// longest word needs, and on an upright page the device table's names and
// places would wrap every few letters.
const QPageLayout::Orientation orientation = QPageLayout::Landscape;

void printOn(const QByteArray &html, QPagedPaintDevice *device)
{
    QTextDocument document;
    document.setHtml(QString::fromUtf8(html));
    document.print(device);
}

} // namespace

QPageSize pageSize(const QLocale &locale)
{
    return QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                             : QPageSize::A4);
}

QByteArray pdf(const QByteArray &html, const QPageSize &size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(size, orientation, pageMargins, QPageLayout::Millimeter));
        writer.setTitle(HandoverReport::title());
        writer.setCreator(QStringLiteral("TALVORN Discovery"));
        printOn(html, &writer);
    }
    return bytes;
}

bool write(const QString &path, Form form, const HandoverReport::Input &input, FileError *error)
{
    if (form == Form::Html)
        return HandoverReport::write(path, input, error);
    FileWriter::Options options;
    options.inPlace = true;
    return FileWriter::write(path, pdf(HandoverReport::html(input), pageSize()), options, error);
}

void preview(QWidget *parent, const HandoverReport::Input &input)
{
    const QByteArray html = HandoverReport::html(input);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(
        QPageLayout(pageSize(), orientation, pageMargins, QPageLayout::Millimeter));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPreview"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&html](QPrinter *to) { printOn(html, to); });
    dialog.exec();
}

} // namespace ReportWriter
