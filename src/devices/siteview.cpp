// SPDX-License-Identifier: MIT
// A site's record in the window: New, Open and Save site, each device's
// location and note, and the handover report; with no site open the table
// and its files are as they always were.
#include "widget.h"
#include "ui_widget.h"

#include "core/discoveryversion.h"
#include "core/list/devicecolumns.h"
#include "core/list/devicetracker.h"
#include "core/output/outsidetext.h"
#include "deviceproblems.h"
#include "filedialogs.h"
#include "devicetablemodel.h"
#include "noticebox.h"
#include "plaintext.h"
#include "reportwriter.h"
#include "sitedialogs.h"
#include "sitesession.h"
#include "surveybar.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSysInfo>

namespace {

// The survey bar names the site on one short line, however long its name.
constexpr int shownNameLength = 48;

// Escapes before it cuts: escaping can lengthen a text, so the limit has to apply to what is
// shown.
QString shortened(const QString &text)
{
    return OutsideText::cut(OutsideText::escaped(text), shownNameLength);
}

// Whether the open site may go: asked only where places or details were
// typed since it was saved.
bool mayLetGo(QWidget *parent, const SiteSession &site)
{
    // A site just made by openNew() counts as modified too, so it is asked about even with nothing
    // typed since.
    if (!site.isOpen() || !site.isModified())
        return true;
    QMessageBox ask(QMessageBox::Question, QObject::tr("Site not saved"), QString(),
                    QMessageBox::Discard | QMessageBox::Cancel, parent);
    ask.setObjectName(QStringLiteral("discardSiteBox"));
    PlainText::setText(&ask,
                       QObject::tr("The site %1 has locations, notes or details that are "
                                   "not saved. Discard them?")
                           .arg(shortened(site.shownName())));
    ask.setDefaultButton(QMessageBox::Cancel);
    // Closing the box or pressing Escape counts as Cancel, so only a click on Discard lets the
    // site go.
    return ask.exec() == QMessageBox::Discard;
}

} // namespace

// Makes the session and connects the survey bar and the two actions to it. The survey bar and
// problems must exist by then, and the session comes first because problems is handed its pointer.
void Widget::setUpSite()
{
    siteSession = new SiteSession(this);
    problems->setSite(siteSession);
    connect(siteSession, &SiteSession::changed, this, &Widget::siteChanged);
    connect(surveyBar, &SurveyBar::siteDetailsClicked, this, [this] {
        SiteDetailsDialog dialog(tr("Site details"), siteSession->site().details, this);
        // The dialog is read only once accepted; setDetails() then ignores details that did not
        // change.
        if (dialog.exec() == QDialog::Accepted)
            siteSession->setDetails(dialog.details());
    });
    connect(surveyBar, &SurveyBar::saveSiteClicked, this, [this] {
        const QString suggested = siteSession->path().isEmpty() ? QStringLiteral("site.json")
                                                                : siteSession->path();
        const QString path = FileDialogs::saveFileName(this, tr("Save site"), suggested,
                                                       tr("Site files (*.json)"));
        if (path.isEmpty())
            return;
        // A site's first save takes the search; later ones ask, since the
        // expected devices are the record of the last visit.
        bool take = !deviceList.isEmpty();
        // With no device listed take is already false, so an empty search never replaces the
        // expected devices. A site that expects none takes the search without a question. With 12
        // expected and 10 listed the operator is asked, and any answer but Yes keeps the 12.
        if (take && !siteSession->site().expected.isEmpty()) {
            QMessageBox ask(QMessageBox::Question, tr("Save site"), QString(),
                            QMessageBox::Yes | QMessageBox::No, this);
            ask.setObjectName(QStringLiteral("takeSearchBox"));
            PlainText::setText(&ask,
                               tr("Save this search's %n devices as the site's expected "
                                  "devices? No keeps the %1 expected now.",
                                  nullptr, int(deviceList.size()))
                                   .arg(siteSession->site().expected.size()));
            ask.setDefaultButton(QMessageBox::No);
            take = ask.exec() == QMessageBox::Yes;
        }
        saveSite(path, take);
    });
    connect(surveyBar, &SurveyBar::closeSiteClicked, this, [this] {
        if (mayLetGo(this, *siteSession))
            closeSite();
    });

    auto *newSite = new QAction(tr("New site..."), this);
    newSite->setObjectName(QStringLiteral("newSiteAction"));
    connect(newSite, &QAction::triggered, this, [this] {
        // Discard only gives leave to go on. The old site stays open with its changes until
        // openNew() replaces it, so cancelling the details dialog loses nothing.
        if (!mayLetGo(this, *siteSession))
            return;
        SiteDetailsDialog dialog(tr("New site"), SiteFile::Details(), this);
        if (dialog.exec() == QDialog::Accepted)
            siteSession->openNew(dialog.details());
    });
    auto *openSite = new QAction(tr("Open site..."), this);
    openSite->setObjectName(QStringLiteral("openSiteAction"));
    // Beside Compare's Ctrl+O.
    openSite->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    connect(openSite, &QAction::triggered, this, [this] {
        if (!mayLetGo(this, *siteSession))
            return;
        const QString path = FileDialogs::openFileName(
            this, tr("Open site"),
            tr("Sites and device lists (*.json *.txt *.csv *.jsonl);;All files (*)"));
        // The local action of the same name hides the member function, so the call needs this->.
        if (!path.isEmpty())
            this->openSite(path);
    });
    // Adding the actions to the window makes the shortcut work without a menu, and lets
    // addSiteActions() find them through actions().
    addActions({ newSite, openSite });

    // The button chosen decides the form; the ending of the name typed does not change it.
    connect(surveyBar, &SurveyBar::saveReportClicked, this, [this](bool pdf) {
        const QString path = FileDialogs::saveFileName(
            this, tr("Save report"),
            pdf ? QStringLiteral("report.pdf") : QStringLiteral("report.html"),
            pdf ? tr("PDF documents (*.pdf)") : tr("Web pages (*.html)"));
        if (!path.isEmpty())
            writeReport(path, pdf);
    });
    connect(surveyBar, &SurveyBar::printReportClicked, this,
            [this] { ReportWriter::preview(this, reportInput()); });
}

// Fills the context menu for row, which is negative where the menu belongs to no row. The two site
// actions are found by object name, so these names must match those given in setUpSite().
void Widget::addSiteActions(QMenu *menu, int row)
{
    menu->addSeparator();
    for (QAction *action : actions()) {
        if (action->objectName() == QLatin1String("newSiteAction")
            || action->objectName() == QLatin1String("openSiteAction"))
            menu->addAction(action);
    }
    if (siteSession->isOpen()) {
        // The row is fixed when the menu is built, and editPlace() checks its range again when the
        // action is triggered.
        QAction *place = menu->addAction(tr("Location and note..."), this,
                                         [this, row] { editPlace(row); });
        place->setObjectName(QStringLiteral("placeAction"));
        place->setEnabled(row >= 0);
    }
    // The menu does not take ownership: the same report menu is added each time and outlives the
    // context menu.
    menu->addMenu(surveyBar->reportMenu());
}

// Runs on every change of the session, also for a single place or a save. The costly part, columns
// and marks, is done only when a site was opened or closed, which shows as a difference between
// the session and the table.
void Widget::siteChanged()
{
    const bool open = siteSession->isOpen();
    if (open != tableModel->showsPlaces()) {
        // The callback looks the place up in the session each time it is called and keeps no copy,
        // so an edited place needs no new callback. An empty one turns the places off.
        tableModel->setPlaces(open ? DeviceTableModel::Places([this](const DEVICEINFO &device) {
            const SiteFile::Place place = siteSession->placeOf(device);
            return qMakePair(place.location(), place.note);
        })
                                   : DeviceTableModel::Places());
        // The two columns fit the window's width beside the others, which
        // give up room they rarely fill; closing the site gives it back.
        const QList<QPair<int, int>> narrower { { DeviceColumns::Mac, 150 },
                                                { DeviceColumns::Ip, 130 },
                                                { DeviceColumns::Netmask, 110 },
                                                { DeviceColumns::Gateway, 110 } };
        // Since this runs only on opening or closing, widths the operator drags meanwhile survive
        // edits and saves.
        for (const auto &column : narrower)
            ui->tableWidget->setColumnWidth(
                column.first, open ? column.second : DeviceColumns::at(column.first).width);
        if (open) {
            // Asked of the model only after setPlaces() has given it the two columns.
            ui->tableWidget->setColumnWidth(tableModel->locationColumn(), 150);
            ui->tableWidget->setColumnWidth(tableModel->noteColumn(), 170);
        }
        // The firmware marks come and go with the site.
        problemsReordered();
    }
    // Both values go into one arg() call, so a site name that itself contains %2 is shown as it is
    // and not filled in. A modified site called Depot reads "Site: Depot *".
    surveyBar->setSiteText(
        open ? tr("Site: %1%2")
                   .arg(shortened(siteSession->shownName()),
                        siteSession->isModified() ? QStringLiteral(" *") : QString())
             : QString());
    repaintRows();
}

// Opens the site at path and compares the search with its expected devices. By the time open()
// returns, siteChanged() has already run through the signal. A failure leaves the earlier site and
// its comparison alone.
bool Widget::openSite(const QString &path)
{
    QString error;
    if (!siteSession->open(path, &error)) {
        notices->showError(tr("Cannot open this site: %1").arg(error));
        return false;
    }
    // Opened anew: its targets judge the firmware from the first row.
    problemsReordered();
    // A site that expects nothing has nothing to compare with, and a comparison left from before
    // would belong to another record.
    if (siteSession->site().expected.isEmpty())
        stopComparing();
    else
        compareWithDevices(siteSession->site().expected, QFileInfo(path).fileName());
    return true;
}

// Saves the open site, or a new one without details where none is open. With takeSearch the listed
// devices become the expected ones.
bool Widget::saveSite(const QString &path, bool takeSearch)
{
    // The session's save() does not open a site, so one has to be open before it.
    if (!siteSession->isOpen())
        siteSession->openNew(SiteFile::Details());
    FileError error;
    if (!siteSession->save(path, search->listed(), takeSearch, &error)) {
        notices->showError(error.message(tr("Could not save the site to %1: %2")));
        return false;
    }
    // The expected devices have just been replaced, so the comparison is started again from the
    // new record. Without takeSearch they are unchanged and the view is left as it is.
    if (takeSearch)
        compareWithDevices(siteSession->site().expected, QFileInfo(path).fileName());
    return true;
}

// Closes without asking; the caller has to go through mayLetGo() first. Any comparison ends with
// the site, and the session's signal then removes the columns and the site text.
void Widget::closeSite()
{
    if (!siteSession->isOpen())
        return;
    if (isComparing())
        stopComparing();
    siteSession->close();
}

void Widget::editPlace(int row)
{
    if (!siteSession->isOpen() || row < 0 || row >= tableModel->rowCount())
        return;
    // The missing rows of a comparison follow the listed ones: with 10 listed and 3 missing, row
    // 11 is missing row 1. The device is copied because the dialog below runs an event loop, in
    // which the lists can change.
    const DEVICEINFO device = row < deviceList.size()
        ? deviceList.records().at(row)
        : tableModel->missingRows().at(row - tableModel->listedRows()).device;
    // Checked before the dialog opens, so that nobody types a place that could not be kept.
    if (DeviceTracker::macKey(device.devmac).isEmpty()) {
        notices->showError(
            tr("This device reports no MAC address, which its location and note are kept "
               "by: %1")
                .arg(OutsideText::escaped(device.alias)));
        return;
    }
    LocationNoteDialog dialog(
        tr("%1 (%2)").arg(OutsideText::escaped(device.alias), OutsideText::escaped(device.devmac)),
        siteSession->placeOf(device), this);
    // The session's signal redraws the rows, so nothing more is done here.
    if (dialog.exec() == QDialog::Accepted)
        siteSession->setPlace(device, dialog.place());
}

// Gathers a snapshot of the session, the searches and the listed rows by value, so the report does
// not change while it is being written and the search goes on.
HandoverReport::Input Widget::reportInput() const
{
    HandoverReport::Input input;
    input.hasSite = siteSession->isOpen();
    input.site = siteSession->site();
    // Empty for a site that has never been saved.
    input.siteFileName = QFileInfo(siteSession->path()).fileName();
    input.madeAt = QDateTime::currentDateTime();
    input.hostName = QSysInfo::machineHostName();
    input.toolVersion = QStringLiteral(DISCOVERY_VERSION);
    for (int i = 0; i < search->size(); ++i) {
        HandoverReport::Search one = HandoverReport::Search::of(search->at(i));
        // A card's addresses share its list: what it left out counts once.
        if (!search->leadsCard(i))
            one.refused = one.duplicates = one.unlisted = 0;
        input.searches << one;
    }
    // Every listed device in the table's order, as Save writes them: the
    // filter is a way to look, not part of the record.
    QList<FoundDevice> devices;
    devices.reserve(deviceList.size());
    for (int row = 0; row < deviceList.size(); ++row) {
        FoundDevice found = foundAt(row);
        // Replaces the warnings foundAt() returned with those that problems holds for this row.
        found.warnings = problems->indexWarnings(row);
        devices << found;
    }
    input.devices = siteSession->placed(devices);
    // Compares with the site's own expected devices, whatever list the window is being compared
    // with, and only while a comparison is on.
    if (input.hasSite && isComparing())
        input.comparison = DeviceComparison::compareAll(siteSession->site().expected, devices,
                                                        false);
    return input;
}

// Returns once the file is written or has failed. For a PDF made in its own thread the window's
// events go on meanwhile, so this method can be entered again before the first call returns.
bool Widget::writeReport(const QString &path, bool pdf)
{
    // One report at a time: a second Save brings the running one's dialog forward.
    if (ReportWriter::writingAside()) {
        ReportWriter::showWritingAside();
        return false;
    }
    FileError error;
    const bool written = ReportWriter::writeAside(
        this, path, pdf ? ReportWriter::Form::Pdf : ReportWriter::Form::Html, reportInput(),
        &error);
    if (written)
        return true;
    notices->showError(error.message(tr("Could not save the report to %1: %2")));
    return false;
}
