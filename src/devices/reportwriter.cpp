// SPDX-License-Identifier: MIT
#include "reportwriter.h"

#include "plaintext.h"
#include "core/output/outsidetext.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMarginsF>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QPrinter>
#include <QProgressDialog>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <memory>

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

QString tr(const char *text) { return QCoreApplication::translate("ReportWriter", text); }

// A PDF is being written by writeAside(); its busy dialog, while it lives.
bool running = false;
QPointer<QProgressDialog> writing;
// A small site's PDF is done before the dialog would be read.
const int busyDialogDelayMs = 400;

bool writePdf(const QString &path, const QByteArray &html, const QPageSize &size, FileError *error)
{
    FileWriter::Options options;
    options.inPlace = true;
    return FileWriter::write(path, pdf(html, size), options, error);
}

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
    return writePdf(path, HandoverReport::html(input), pageSize(), error);
}

bool layoutOffTheWindow(const QString &platformName)
{
    for (const char *name : { "xcb", "offscreen", "windows" }) {
        if (platformName == QLatin1String(name))
            return true;
    }
    return false;
}

bool writingAside() { return running; }

void showWritingAside()
{
    if (writing.isNull())
        return;
    writing->show();
    writing->raise();
    writing->activateWindow();
}

bool writeAside(QWidget *parent, const QString &path, Form form, const HandoverReport::Input &input,
                FileError *error)
{
    if (writingAside()) {
        *error = { path, tr("another report is being written") };
        return false;
    }
    if (form == Form::Html || !layoutOffTheWindow(QGuiApplication::platformName())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool written = write(path, form, input, error);
        QApplication::restoreOverrideCursor();
        return written;
    }
    const QByteArray html = HandoverReport::html(input);
    const QPageSize size = pageSize();
    // Owned here, watched: the window closing meanwhile takes it with it.
    writing = new QProgressDialog(parent);
    writing->setObjectName(QStringLiteral("reportBusy"));
    writing->setWindowTitle(tr("Save report"));
    // The path is outside text: shown as plain text, never as markup.
    auto *label = new QLabel(writing.data());
    label->setTextFormat(Qt::PlainText);
    writing->setLabel(label);
    PlainText::setText(label, tr("Writing the report to %1...").arg(OutsideText::path(path)));
    // Qt's layout cannot be stopped half-way, so there is nothing to cancel.
    writing->setCancelButton(nullptr);
    writing->setRange(0, 0);
    writing->setModal(false);
    QTimer::singleShot(busyDialogDelayMs, writing.data(), &QWidget::show);

    bool written = false;
    FileError failure;
    QEventLoop loop;
    const std::unique_ptr<QThread> worker(
        QThread::create([&] { written = writePdf(path, html, size, &failure); }));
    worker->setObjectName(QStringLiteral("reportpdf"));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    running = true;
    worker->start();
    loop.exec();
    // A program that quits ends the loop early; the file is still finished.
    worker->wait();
    delete writing.data();
    running = false;
    *error = failure;
    return written;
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
