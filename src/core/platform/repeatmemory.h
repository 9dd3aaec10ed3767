// SPDX-License-Identifier: MIT
#ifndef REPEATMEMORY_H
#define REPEATMEMORY_H

// How the window's repeated search is set, kept between runs (SettingsStore):
// the seconds from one search's start to the next and the searches a device
// may miss before it is shown gone. Whether it repeats is not kept: a window
// that starts sending requests by itself on opening would surprise.
namespace RepeatMemory {

// A search takes 8 s; a shorter period would run the searches into each other.
constexpr int minSeconds = 10;
constexpr int maxSeconds = 3600;
constexpr int defaultSeconds = 15;
constexpr int minGoneAfter = 1;
// Within DeviceTracker::maxGoneAfter; more would keep a gone device shown
// normal for hours.
constexpr int maxGoneAfter = 100;
constexpr int defaultGoneAfter = 3;

struct Settings
{
    int seconds = defaultSeconds;
    int goneAfter = defaultGoneAfter;
};

// What was kept, each value within its bounds (the defaults where none was).
Settings recalled();
void remember(const Settings &settings);

} // namespace RepeatMemory

#endif // REPEATMEMORY_H
