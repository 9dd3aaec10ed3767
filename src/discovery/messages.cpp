// SPDX-License-Identifier: MIT
#include "widget.h"

#include "discoveryprotocol.h"

QByteArray Widget::buildRequest()
{
    return search->buildRequest();
}

bool Widget::parseReply(const QJsonDocument &doc, DEVICEINFO &record) const
{
    return DiscoveryProtocol::parseReply(doc, hostId, record);
}
