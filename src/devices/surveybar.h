// SPDX-License-Identifier: MIT
#ifndef SURVEYBAR_H
#define SURVEYBAR_H

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The line under the device table for finding a device and comparing with a
// saved list: the filter field with how many rows it shows, and the
// comparison's summary with its Stop button. Hidden while neither is in use,
// so the window looks as it always has.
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

signals:
    void filterChanged(const QString &text);
    void stopComparingClicked();

private:
    void updateVisibility();

    QLabel *m_findLabel;
    QLineEdit *m_filter;
    QLabel *m_shown;
    QLabel *m_comparison;
    QPushButton *m_stop;
};

#endif // SURVEYBAR_H
