// The version the Windows programs carry in their resources.
#include "core/discoveryversion.h"

#define DISCOVERY_VERSION_NUMBERS                                                                  \
    DISCOVERY_VERSION_MAJOR, DISCOVERY_VERSION_MINOR, DISCOVERY_VERSION_PATCH, 0
#define DISCOVERY_VERSION_TEXT DISCOVERY_VERSION
