// SPDX-License-Identifier: MIT
#ifndef ELIDEDLABEL_H
#define ELIDEDLABEL_H

#include <QLabel>

// A one-line label that gives way on a window narrower than the design: its
// text is cut with an ellipsis rather than its row dropping a control, and
// its tooltip then holds the whole text. A text may hold shorter variants
// after U+009C, the longest that fits being shown (QFontMetrics::elidedText).
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The least the label keeps room for; empty: nothing.
    void setLeastShown(const QString &text);
    // The whole text, without its shorter variants.
    QString wholeText() const;
    // Whether the label is too narrow for its whole text.
    bool isCut() const;
    // What the label draws: its whole text, or as much as fits.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_leastShown;
};

// The model counts beside the buttons; a screen reader hears them as a
// sentence (sentence(), its accessible name).
class CountLabel : public ElidedLabel
{
    Q_OBJECT

public:
    explicit CountLabel(QWidget *parent = nullptr);

    // "Devices found: 3 transmitters TVX100T, 1 receiver TVX100R, ...".
    static QString sentence(int tx, int rx, int wtx);
};

#endif // ELIDEDLABEL_H
