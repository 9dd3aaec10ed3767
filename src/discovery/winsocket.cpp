// SPDX-License-Identifier: MIT
#include "winsocket.h"

#include <QMessageBox>

// Shows the modal box only when open() fails and also gives a reason in error.
void WinSocket::initSocket(const QString &localIp, int port)
{
    QString error;
    if (!open(localIp, port, &error) && !error.isEmpty())
        QMessageBox::critical(nullptr, QStringLiteral("Error"), error, QMessageBox::Ok);
}
