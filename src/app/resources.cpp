// SPDX-License-Identifier: MIT
#include "resources.h"

#include <QtGlobal>

// Registers and releases the compiled-in resources, outside any namespace as Qt's macros require.
void initDiscoveryResources() { Q_INIT_RESOURCE(resources); }

void cleanupDiscoveryResources() { Q_CLEANUP_RESOURCE(resources); }
