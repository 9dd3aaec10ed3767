// SPDX-License-Identifier: MIT
#ifndef WINSOCKET_H
#define WINSOCKET_H

#include "replyreceiver.h"

// The window's receiver: a ReplyReceiver whose set-up failures the operator
// sees in an "Error" box.
class WinSocket : public ReplyReceiver
{
    Q_OBJECT

public:
    using ReplyReceiver::ReplyReceiver;

    // Opens the receiver on localIp:port and starts its thread; a failure
    // that leaves it without a socket is shown in a modal box.
    void initSocket(const QString &localIp, int port);
};

#endif // WINSOCKET_H
