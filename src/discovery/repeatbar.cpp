// SPDX-License-Identifier: MIT
#include "repeatbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

// Sets up a repeat check box with two number fields and reports their changes through toggled and
// settingsChanged. The widgets hold the state themselves: isOn and settings read them directly.
// Both fields are disabled while repeating is on. turnOff and setSettings block the widgets'
// signals, so neither makes the bar emit.
RepeatBar::RepeatBar(QWidget *parent)
    : QWidget(parent)
    , m_repeat(new QCheckBox(tr("&Repeat every"), this))
    , m_seconds(new QSpinBox(this))
    , m_goneAfter(new QSpinBox(this))
{
    setObjectName(QStringLiteral("repeatBar"));
    m_repeat->setObjectName(QStringLiteral("repeatCheck"));
    m_repeat->setToolTip(tr("Searches again and again until turned off. The list is kept: a "
                            "device that stops answering is greyed and struck through, one that "
                            "is new or has changed is marked, and the event log tells when."));
    m_repeat->setAccessibleName(tr("Repeat"));
    m_repeat->setAccessibleDescription(m_repeat->toolTip());
    m_seconds->setObjectName(QStringLiteral("repeatSecondsBox"));
    m_seconds->setAccessibleName(tr("Repeat period in seconds"));
    m_seconds->setRange(RepeatMemory::minSeconds, RepeatMemory::maxSeconds);
    m_seconds->setSuffix(tr(" s"));
    m_seconds->setToolTip(tr("Seconds from the start of one search to the start of the next; a "
                             "search takes 8 s."));
    auto *goneLabel = new QLabel(tr("gone after"), this);
    m_goneAfter->setObjectName(QStringLiteral("goneAfterBox"));
    m_goneAfter->setRange(RepeatMemory::minGoneAfter, RepeatMemory::maxGoneAfter);
    m_goneAfter->setSuffix(tr(" missed"));
    m_goneAfter->setToolTip(tr("A device that misses this many searches in a row is shown gone."));
    m_seconds->setAccessibleDescription(m_seconds->toolTip());
    m_goneAfter->setAccessibleName(tr("Gone after missed searches"));
    m_goneAfter->setAccessibleDescription(m_goneAfter->toolTip());
    goneLabel->setBuddy(m_goneAfter);
    // Tab visits the form's three buttons alone, as it always has; Alt+R and
    // the mouse reach the bar.
    for (QWidget *part : { static_cast<QWidget *>(m_repeat), static_cast<QWidget *>(m_seconds),
                           static_cast<QWidget *>(m_goneAfter) })
        part->setFocusPolicy(Qt::ClickFocus);
    // After the ranges are set, since a spin box clamps a value to the range it has at that
    // moment.
    setSettings(RepeatMemory::Settings());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_repeat);
    layout->addWidget(m_seconds);
    layout->addWidget(goneLabel);
    layout->addWidget(m_goneAfter);

    connect(m_repeat, &QCheckBox::toggled, this, [this](bool on) {
        // Only a watch's start reads the numbers: they are fixed while it runs.
        m_goneAfter->setEnabled(!on);
        m_seconds->setEnabled(!on);
        // Sent last, so that a listener may call turnOff() from it: the fields that turnOff()
        // enables stay enabled, where an earlier emit would let the lines above disable them
        // again.
        emit toggled(on);
    });
    connect(m_seconds, qOverload<int>(&QSpinBox::valueChanged), this, &RepeatBar::settingsChanged);
    connect(m_goneAfter, qOverload<int>(&QSpinBox::valueChanged), this,
            &RepeatBar::settingsChanged);
}

bool RepeatBar::isOn() const { return m_repeat->isChecked(); }

void RepeatBar::turnOff()
{
    // Blocking also silences the handler that enables the fields, so that is done by hand below.
    const QSignalBlocker blocker(m_repeat);
    m_repeat->setChecked(false);
    m_goneAfter->setEnabled(true);
    m_seconds->setEnabled(true);
}

RepeatMemory::Settings RepeatBar::settings() const
{
    // Filled by position: the seconds first, then the missed searches.
    return { m_seconds->value(), m_goneAfter->value() };
}

// Values outside the fields' ranges are clamped, so settings() may return other numbers than were
// passed in. With signals blocked, loading numbers does not look like a change by the operator.
void RepeatBar::setSettings(const RepeatMemory::Settings &settings)
{
    const QSignalBlocker seconds(m_seconds);
    const QSignalBlocker goneAfter(m_goneAfter);
    m_seconds->setValue(settings.seconds);
    m_goneAfter->setValue(settings.goneAfter);
}
