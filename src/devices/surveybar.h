// SPDX-License-Identifier: MIT
#ifndef SURVEYBAR_H
#define SURVEYBAR_H

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The line under the device table for finding a device and comparing with a
// saved list: how many devices need attention (a button that shows only
// them), the filter field with how many rows it shows, and the comparison's
// summary with its Stop button, and the open site with its buttons. Hidden
// while none is in use and no device
// needs attention, so the window looks as it always has.
class SurveyBar : public QWidget
{
    Q_OBJECT

public:
    explicit SurveyBar(QWidget *parent = nullptr);

    // Shows the filter field and gives it the focus.
    void showFilter();
    // Hides and empties the filter field; filterChanged("") tells the window.
    void hideFilter();
    bool isFilterOpen() const;
    QString filterText() const;
    void setShownText(const QString &text);

    // Shows the comparison's summary; an empty text hides it and its button.
    void setComparisonText(const QString &text);

    // The open site's name and its buttons (Details, Save site, Report,
    // Close site); an empty text hides them, as with no site open.
    void setSiteText(const QString &text);
    // What the Report button offers, which the table's menu offers too:
    // saved as a web page or as PDF, or printed.
    QMenu *reportMenu() const { return m_reportMenu; }

    // How many devices need attention; 0 hides the button and lets go of
    // showing only them.
    void setAttentionCount(int count);
    bool isAttentionOnly() const;
    // "3 devices need attention".
    static QString attentionText(int count);

signals:
    void filterChanged(const QString &text);
    void stopComparingClicked();
    void siteDetailsClicked();
    void saveSiteClicked();
    void closeSiteClicked();
    // The report menu's items: saved as PDF where pdf, else as a web page; printed.
    void saveReportClicked(bool pdf);
    void printReportClicked();
    // The button was pressed: show only the devices that need attention, or all.
    void attentionOnlyChanged(bool only);

private:
    void updateVisibility();
    void updateAttentionText();

    QLabel *m_findLabel;
    QLineEdit *m_filter;
    QLabel *m_shown;
    QLabel *m_comparison;
    QPushButton *m_stop;
    QPushButton *m_attention;
    QLabel *m_site;
    QPushButton *m_siteDetails;
    QPushButton *m_saveSite;
    QPushButton *m_report;
    QPushButton *m_closeSite;
    QMenu *m_reportMenu;
    int m_attentionCount = 0;
};

#endif // SURVEYBAR_H
