// SPDX-License-Identifier: MIT
#ifndef RESOURCES_H
#define RESOURCES_H

// Registers the compiled-in resources (style sheet) of the static library;
// every program that shows the window calls it once before.
void initDiscoveryResources();
void cleanupDiscoveryResources();

#endif // RESOURCES_H
