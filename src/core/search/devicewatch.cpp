// SPDX-License-Identifier: MIT
#include "core/search/devicewatch.h"

#include <QDateTime>

// Keeps the rhythm and the memory of a repeated search. start() stores the settings and restart()
// makes a fresh tracker from them; searchStarted() then arms a one-shot timer that emits
// searchDue(), and searchEnded() passes the answers to the tracker and counts its events.
DeviceWatch::DeviceWatch(QObject *parent)
    : QObject(parent)
    , m_tracker(new DeviceTracker(1))
{
    m_period.setSingleShot(true);
    connect(&m_period, &QTimer::timeout, this, &DeviceWatch::searchDue);
}

DeviceWatch::~DeviceWatch() = default;

void DeviceWatch::start(int periodMs, int goneAfter, int limit)
{
    m_periodMs = qMax(0, periodMs);
    m_goneAfter = goneAfter;
    m_limit = limit;
    restart();
}

void DeviceWatch::restart()
{
    m_tracker.reset(new DeviceTracker(m_goneAfter, m_limit));
    m_watching = true;
    m_held = false;
    m_searches = 0;
    m_sinceMs = QDateTime::currentMSecsSinceEpoch();
    m_counts.clear();
}

void DeviceWatch::stop()
{
    m_period.stop();
    m_watching = false;
    m_held = false;
}

void DeviceWatch::searchStarted()
{
    m_held = false;
    // The timer fires once per call, so the rhythm goes on only while each new search is reported
    // here.
    if (m_watching && m_periodMs > 0)
        m_period.start(m_periodMs);
}

QList<DeviceTracker::Event> DeviceWatch::searchEnded(const QList<FoundDevice> &answered)
{
    const QList<DeviceTracker::Event> events = m_tracker->update(answered);
    for (const DeviceTracker::Event &event : events)
        m_counts.add(event.change);
    ++m_searches;
    return events;
}

bool DeviceWatch::takeHeld()
{
    const bool held = m_held;
    m_held = false;
    return held;
}
