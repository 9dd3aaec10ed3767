// SPDX-License-Identifier: MIT
#ifndef REPEATBAR_H
#define REPEATBAR_H

#include "core/platform/repeatmemory.h"

#include <QWidget>

class QCheckBox;
class QSpinBox;

// The Repeat choice beside Search: whether the window searches again and
// again, every how many seconds, and after how many missed searches a device
// is shown gone. Off at every start; the numbers are kept (RepeatMemory).
class RepeatBar : public QWidget
{
    Q_OBJECT

public:
    explicit RepeatBar(QWidget *parent = nullptr);

    bool isOn() const;
    // Turns the choice off without telling toggled(): for the window, when a
    // watch cannot go on.
    void turnOff();
    RepeatMemory::Settings settings() const;
    void setSettings(const RepeatMemory::Settings &settings);

signals:
    void toggled(bool on);
    // A number was changed by the operator.
    void settingsChanged();

private:
    QCheckBox *m_repeat;
    QSpinBox *m_seconds;
    QSpinBox *m_goneAfter;
};

#endif // REPEATBAR_H
