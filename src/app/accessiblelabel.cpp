// SPDX-License-Identifier: MIT
#include "accessiblelabel.h"

#include <QLabel>

namespace AccessibleLabel {

// Reads the widget's accessible name, object name and parent once, so set them first; that parent
// owns the hidden label.
void labelFor(QWidget *widget)
{
    auto *label = new QLabel(widget->accessibleName(), widget->parentWidget());
    label->setObjectName(widget->objectName() + QStringLiteral("AccessibleLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(widget);
    label->hide();
}

} // namespace AccessibleLabel
