// SPDX-License-Identifier: MIT
#include "widget.h"

// Passes on the request that search builds, adding nothing itself.
QByteArray Widget::buildRequest() { return search->buildRequest(); }
