// SPDX-License-Identifier: MIT
#ifndef COUNTLABEL_H
#define COUNTLABEL_H

#include <QLabel>

// The model counts beside the buttons. On a window narrower than the
// design its text is cut with an ellipsis rather than the bar dropping a
// control, and its tooltip then holds the whole text; a screen reader hears
// the counts as a sentence (sentence()).
class CountLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CountLabel(QWidget *parent = nullptr);

    // "Devices found: 3 transmitters TVX100T, 1 receiver TVX100R, ...": what the
    // label tells, for its accessible name.
    static QString sentence(int tx, int rx, int wtx);
    // Whether the label is too narrow for its whole text.
    bool isCut() const;
    // What the label draws: its text, or as much as fits with an ellipsis.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};

#endif // COUNTLABEL_H
