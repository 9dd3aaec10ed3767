// SPDX-License-Identifier: MIT
#include "widget.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9, QFont::Normal, false));
    Widget window;
    window.show();
    return app.exec();
}
