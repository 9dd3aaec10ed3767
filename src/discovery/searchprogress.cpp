// SPDX-License-Identifier: MIT
#include "searchprogress.h"

namespace {

// Shows a countdown that a 250 ms timer redraws from searchStarted() until nothing is left to
// count. update() chooses the text: a running search first, then the next search's timer if it is
// active, otherwise none. Times are rounded up to whole seconds and never fall below 0: 4001 ms
// gives 5, -20 ms gives 0.
int wholeSeconds(qint64 ms) { return int(qMax<qint64>(0, (ms + 999) / 1000)); }

} // namespace

SearchProgress::SearchProgress(QWidget *parent)
    : ElidedLabel(parent)
{
    setLeastShown(QStringLiteral("00 s left"));
    setObjectName(QStringLiteral("searchProgressLabel"));
    setTextFormat(Qt::PlainText);
    // Often enough that the seconds never lag a whole one behind.
    m_tick.setInterval(250);
    connect(&m_tick, &QTimer::timeout, this, &SearchProgress::update);
}

QString SearchProgress::searchingText(qint64 msLeft)
{
    const int seconds = wholeSeconds(msLeft);
    return tr("Searching: %n s left", nullptr, seconds);
}

QString SearchProgress::nextText(qint64 msLeft)
{
    const int seconds = wholeSeconds(msLeft);
    return tr("Next search in %n s", nullptr, seconds);
}

void SearchProgress::searchStarted(int durationMs)
{
    m_durationMs = durationMs;
    m_next = nullptr;
    m_started.start();
    m_tick.start();
    update();
}

void SearchProgress::searchEnded(const QTimer *next)
{
    // Zero means that no search runs, which lets update() turn to m_next.
    m_durationMs = 0;
    m_next = next;
    update();
}

void SearchProgress::stop()
{
    // A search that runs still counts down.
    m_next = nullptr;
    update();
}

void SearchProgress::update()
{
    // The sentence and its short form are joined below by 0x9c, Qt's separator between longer and
    // shorter variants of a text to elide.
    QString text;
    QString seconds;
    if (m_durationMs > 0) {
        const qint64 left = m_durationMs - m_started.elapsed();
        text = searchingText(left);
        seconds = tr("%1 s left").arg(wholeSeconds(left));
    } else if (m_next && m_next->isActive()) {
        text = nextText(m_next->remainingTime());
        seconds = tr("next in %1 s").arg(wholeSeconds(m_next->remainingTime()));
    }
    // Only searchStarted() starts the ticking again.
    if (text.isEmpty())
        m_tick.stop();
    setAccessibleName(text.isEmpty() ? tr("Search progress") : text);
    // The seconds stay when the window is too narrow for the sentence.
    const QString shown = text.isEmpty() ? text : text + QChar(0x9c) + seconds;
    // Most ticks fall within the same second and leave the label alone.
    if (shown != this->text())
        setText(shown);
}
