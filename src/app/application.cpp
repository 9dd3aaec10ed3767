// SPDX-License-Identifier: MIT
#include "application.h"
#include "resources.h"

#include <QApplication>
#include <QFont>

void setUpApplication()
{
    initDiscoveryResources();
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9, QFont::Normal, false));
}
