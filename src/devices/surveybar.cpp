// SPDX-License-Identifier: MIT
#include "surveybar.h"

#include "plaintext.h"
#include "warningicon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

// Builds a one-row bar for finding devices, summing up a comparison, counting devices that need
// attention and acting on the open site. It holds no device data: the owner pushes texts and a
// count in through setters, and signals carry the user's choices out. Its parts start hidden and
// appear through showFilter or the setter of their group, and each such change ends in
// updateVisibility, which shows the bar while some group is in use. The attention button's checked
// state is itself the record of the attention-only choice, and its wording is rebuilt from that
// state and the last count.
SurveyBar::SurveyBar(QWidget *parent)
    : QWidget(parent)
    , m_findLabel(new QLabel(tr("Find:"), this))
    , m_filter(new QLineEdit(this))
    , m_shown(new QLabel(this))
    , m_comparison(new QLabel(this))
    , m_stop(new QPushButton(tr("Stop comparing"), this))
    , m_attention(new QPushButton(this))
    , m_site(new QLabel(this))
    , m_siteDetails(new QPushButton(tr("Details..."), this))
    , m_saveSite(new QPushButton(tr("Save site..."), this))
    , m_report(new QPushButton(tr("Report"), this))
    , m_closeSite(new QPushButton(tr("Close site"), this))
    , m_reportMenu(new QMenu(tr("Report"), this))
{
    setObjectName(QStringLiteral("surveyBar"));
    m_filter->setObjectName(QStringLiteral("filterEdit"));
    m_filter->setPlaceholderText(tr("any column, any case"));
    m_filter->setToolTip(tr("Shows the devices with this text in any column. Save writes every "
                            "device, also those hidden here. Esc clears and closes."));
    m_filter->setClearButtonEnabled(true);
    m_filter->setAccessibleName(tr("Find devices"));
    m_filter->setAccessibleDescription(m_filter->toolTip());
    m_shown->setObjectName(QStringLiteral("filterCountLabel"));
    m_comparison->setObjectName(QStringLiteral("comparisonLabel"));
    m_stop->setObjectName(QStringLiteral("stopComparingBtn"));
    // Without the filter field, the summary takes the room, not the button.
    m_stop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_attention->setObjectName(QStringLiteral("attentionBtn"));
    m_attention->setCheckable(true);
    m_attention->setIcon(WarningIcon::icon());
    m_attention->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_site->setObjectName(QStringLiteral("siteLabel"));
    m_siteDetails->setObjectName(QStringLiteral("siteDetailsBtn"));
    m_saveSite->setObjectName(QStringLiteral("saveSiteBtn"));
    m_report->setObjectName(QStringLiteral("reportBtn"));
    m_closeSite->setObjectName(QStringLiteral("closeSiteBtn"));
    m_saveSite->setToolTip(tr("Saves the site: its details, each device's location and note, "
                              "and, when you choose, this search as its expected devices."));
    m_report->setToolTip(tr("The handover report of the devices shown: as a web page, as PDF, "
                            "or printed."));
    // Tab visits the form's three buttons alone, as it always has; the
    // mouse and the shortcuts reach the bar.
    for (QPushButton *button :
         { m_stop, m_attention, m_siteDetails, m_saveSite, m_report, m_closeSite }) {
        button->setFocusPolicy(Qt::ClickFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // At the left, however little else the bar shows.
    layout->addWidget(m_attention, 0, Qt::AlignLeft);
    layout->addWidget(m_findLabel);
    // The one stretch in the row, so the open field takes the spare width.
    layout->addWidget(m_filter, 1);
    layout->addWidget(m_shown);
    layout->addSpacing(24);
    layout->addWidget(m_comparison);
    layout->addWidget(m_stop);
    layout->addSpacing(24);
    layout->addWidget(m_site);
    layout->addWidget(m_siteDetails);
    layout->addWidget(m_saveSite);
    layout->addWidget(m_report);
    layout->addWidget(m_closeSite);

    // Bound to the field with widget scope: Esc closes the filter only while the field has the
    // focus and keeps its other meanings elsewhere in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_filter, nullptr, nullptr,
                                 Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, this, &SurveyBar::hideFilter);
    // textChanged also fires for changes made by code, which hideFilter relies on when it clears
    // the field.
    connect(m_filter, &QLineEdit::textChanged, this, &SurveyBar::filterChanged);
    connect(m_stop, &QPushButton::clicked, this, &SurveyBar::stopComparingClicked);
    connect(m_siteDetails, &QPushButton::clicked, this, &SurveyBar::siteDetailsClicked);
    connect(m_saveSite, &QPushButton::clicked, this, &SurveyBar::saveSiteClicked);
    connect(m_closeSite, &QPushButton::clicked, this, &SurveyBar::closeSiteClicked);
    m_reportMenu->setObjectName(QStringLiteral("reportMenu"));
    m_reportMenu
        ->addAction(tr("Save as web page..."), this, [this] { emit saveReportClicked(false); })
        ->setObjectName(QStringLiteral("reportHtmlAction"));
    m_reportMenu->addAction(tr("Save as PDF..."), this, [this] { emit saveReportClicked(true); })
        ->setObjectName(QStringLiteral("reportPdfAction"));
    m_reportMenu->addAction(tr("Print..."), this, &SurveyBar::printReportClicked)
        ->setObjectName(QStringLiteral("reportPrintAction"));
    // A button with a menu opens it when pressed, so the report button has no clicked connection;
    // the menu's actions emit the signals.
    m_report->setMenu(m_reportMenu);
    // toggled, unlike clicked, also fires when setAttentionCount unchecks the button, so the
    // listener hears of that too.
    connect(m_attention, &QPushButton::toggled, this, [this](bool only) {
        updateAttentionText();
        emit attentionOnlyChanged(only);
    });

    updateAttentionText();
    // Qt shows a parent's children along with it unless they were hidden explicitly. These calls
    // keep each part away until its own show(), and give updateVisibility the flags it reads.
    for (QWidget *part : { static_cast<QWidget *>(m_findLabel), static_cast<QWidget *>(m_filter),
                           static_cast<QWidget *>(m_shown), static_cast<QWidget *>(m_comparison),
                           static_cast<QWidget *>(m_stop), static_cast<QWidget *>(m_attention),
                           static_cast<QWidget *>(m_site), static_cast<QWidget *>(m_siteDetails),
                           static_cast<QWidget *>(m_saveSite), static_cast<QWidget *>(m_report),
                           static_cast<QWidget *>(m_closeSite) })
        part->hide();
    hide();
}

void SurveyBar::showFilter()
{
    m_findLabel->show();
    m_filter->show();
    m_shown->show();
    // Before the focus call, so that the bar around the field is already shown.
    updateVisibility();
    m_filter->setFocus(Qt::ShortcutFocusReason);
    // On a field that is already open, the old text is selected, so typing replaces it.
    m_filter->selectAll();
}

// Emits filterChanged("") once in either case. With "lab" in the field, clear() changes the text
// and textChanged passes the empty string on; with an empty field clear() would change nothing and
// stay silent, so the signal is sent by hand.
void SurveyBar::hideFilter()
{
    m_findLabel->hide();
    m_filter->hide();
    m_shown->hide();
    updateVisibility();
    // Told once the field is closed, so that the window lets go of its index.
    if (m_filter->text().isEmpty())
        emit filterChanged(QString());
    else
        m_filter->clear();
}

// Reads the field's own hidden flag, so the answer does not depend on whether the window around it
// is on screen.
bool SurveyBar::isFilterOpen() const { return !m_filter->isHidden(); }

QString SurveyBar::filterText() const { return m_filter->text(); }

// Leaves visibility alone: this label comes and goes with the filter field.
void SurveyBar::setShownText(const QString &text) { PlainText::setText(m_shown, text); }

void SurveyBar::setComparisonText(const QString &text)
{
    // A file's name and counts: never markup.
    PlainText::setText(m_comparison, text);
    m_comparison->setVisible(!text.isEmpty());
    m_stop->setVisible(!text.isEmpty());
    updateVisibility();
}

void SurveyBar::setSiteText(const QString &text)
{
    // The site's name is typed or read from a file: never markup.
    PlainText::setText(m_site, text);
    for (QWidget *part : { static_cast<QWidget *>(m_site), static_cast<QWidget *>(m_siteDetails),
                           static_cast<QWidget *>(m_saveSite), static_cast<QWidget *>(m_report),
                           static_cast<QWidget *>(m_closeSite) })
        part->setVisible(!text.isEmpty());
    updateVisibility();
}

void SurveyBar::setAttentionCount(int count)
{
    // Stored before the button is unchecked, because that runs the toggled handler at once, which
    // words the button from this count. Going from 3 to 0 while checked, the handler already reads
    // 0 and then emits attentionOnlyChanged(false).
    m_attentionCount = count;
    if (count == 0)
        m_attention->setChecked(false);
    // Still needed after the handler: going from 3 to 5 toggles nothing, yet the text must change.
    updateAttentionText();
    m_attention->setVisible(count > 0);
    updateVisibility();
}

bool SurveyBar::isAttentionOnly() const { return m_attention->isChecked(); }

QString SurveyBar::attentionText(int count)
{
    return tr("%n devices need attention", nullptr, count);
}

void SurveyBar::updateAttentionText()
{
    const QString text = attentionText(m_attentionCount);
    // The button says what a press does next.
    if (m_attention->isChecked()) {
        // With a count of 3 this reads "3 devices need attention: only these shown".
        m_attention->setText(tr("%1: only these shown").arg(text));
        m_attention->setToolTip(tr("Shows every device again."));
    } else {
        m_attention->setText(text);
        m_attention->setToolTip(tr("Shows only the devices marked as needing attention; their "
                                   "tooltips say why. Save writes every device."));
    }
    // Copied after both branches, so that assistive tools get the wording that is on the button
    // now.
    m_attention->setAccessibleName(m_attention->text());
    m_attention->setAccessibleDescription(m_attention->toolTip());
}

void SurveyBar::updateVisibility()
{
    // One part stands for each group: the field, the comparison's summary, the attention button
    // and the site's name. isHidden() is needed here, because children of a hidden bar are never
    // isVisible(), and such a test would keep the bar hidden for good.
    setVisible(!m_filter->isHidden() || !m_comparison->isHidden() || !m_attention->isHidden()
               || !m_site->isHidden());
}
