// SPDX-License-Identifier: MIT
#ifndef UDPQUEUESAMPLER_H
#define UDPQUEUESAMPLER_H

#include <QtGlobal>

#include <atomic>
#include <thread>

// Watches, on a thread of its own, where received datagrams wait: in the
// receive queues of this network namespace's UDP sockets on one local port
// (/proc/net/udp), and between being read from them (the namespace's UDP
// InDatagrams) and being handed to the window (a counter kept by the caller).
// Both fill exactly when the receiving side falls behind.
class UdpQueueSampler
{
public:
    UdpQueueSampler(quint16 port, const std::atomic<int> *handed, int intervalMs = 5);
    ~UdpQueueSampler();

    void start();
    void stop();

    // The fullest one socket's queue was, in bytes of buffer charged.
    qint64 peakQueueBytes() const { return peakQueue; }
    // The sockets' own drop counters, summed, as last seen.
    qint64 drops() const { return lastDrops; }
    // Datagrams read from the namespace's UDP sockets since start().
    qint64 read() const { return lastRead - readAtStart; }
    // Most datagrams read but not yet handed to the window.
    qint64 peakBacklog() const { return backlog; }
    int samples() const { return sampleCount; }
    // CPU time the sampling itself took, to tell it apart from the window's.
    double cpuMs() const { return ownCpuMs; }

private:
    void sample();
    void sampleQueues();
    qint64 datagramsRead();
    // The whole of an open /proc file, read again from its start.
    char *reread(int fd);

    const quint16 port;
    const std::atomic<int> *handed;
    const int intervalMs;
    // Kept open: reading a /proc file again costs less than finding it again.
    int snmpFd = -1;
    int udpFd = -1;
    char text[65536];
    std::thread thread;
    std::atomic<bool> stopping { false };
    qint64 peakQueue = 0;
    qint64 lastDrops = 0;
    qint64 readAtStart = 0;
    qint64 lastRead = 0;
    qint64 backlog = 0;
    int sampleCount = 0;
    double ownCpuMs = 0;
};

#endif // UDPQUEUESAMPLER_H
