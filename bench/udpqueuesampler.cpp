// SPDX-License-Identifier: MIT
#include "udpqueuesampler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

UdpQueueSampler::UdpQueueSampler(quint16 port, const std::atomic<int> *handed, int intervalMs)
    : port(port)
    , handed(handed)
    , intervalMs(intervalMs)
{ }

UdpQueueSampler::~UdpQueueSampler()
{
    stop();
    if (snmpFd >= 0)
        ::close(snmpFd);
    if (udpFd >= 0)
        ::close(udpFd);
}

void UdpQueueSampler::start()
{
    snmpFd = ::open("/proc/self/net/snmp", O_RDONLY | O_CLOEXEC);
    udpFd = ::open("/proc/self/net/udp", O_RDONLY | O_CLOEXEC);
    stopping = false;
    readAtStart = lastRead = datagramsRead();
    thread = std::thread([this] {
        while (!stopping) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
        timespec used {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        ownCpuMs = used.tv_sec * 1e3 + used.tv_nsec / 1e6;
    });
}

void UdpQueueSampler::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

char *UdpQueueSampler::reread(int fd)
{
    if (fd < 0)
        return nullptr;
    size_t used = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, text + used, sizeof text - 1 - used, off_t(used));
        if (n <= 0)
            break;
        used += size_t(n);
    }
    text[used] = '\0';
    return used > 0 ? text : nullptr;
}

void UdpQueueSampler::sample()
{
    // Read first, handed second: a datagram is never handed before it is read.
    const qint64 read = datagramsRead();
    const int handedNow = handed->load();
    if (read >= 0) {
        lastRead = read;
        backlog = qMax(backlog, read - readAtStart - handedNow);
    }
    sampleQueues();
    ++sampleCount;
}

// The Udp InDatagrams counter, which counts datagrams as sockets are read.
// Its file holds a "Udp:" line of names, then a "Udp:" line of values.
qint64 UdpQueueSampler::datagramsRead()
{
    char *all = reread(snmpFd);
    if (!all)
        return -1;
    char *names = std::strstr(all, "\nUdp:");
    if (!names)
        return -1;
    names += 1;
    char *values = std::strstr(names + 1, "\nUdp:");
    if (!values)
        return -1;
    *values++ = '\0';
    char *nameState = nullptr;
    char *valueState = nullptr;
    char *name = strtok_r(names, " \n", &nameState);
    char *value = strtok_r(values, " \n", &valueState);
    while (name && value) {
        if (std::strcmp(name, "InDatagrams") == 0)
            return std::strtoll(value, nullptr, 10);
        name = strtok_r(nullptr, " \n", &nameState);
        value = strtok_r(nullptr, " \n", &valueState);
    }
    return -1;
}

// Lines read "sl local rem st tx_queue:rx_queue tr tm->when retrnsmt uid
// timeout inode ref pointer drops", addresses and queues in hexadecimal.
void UdpQueueSampler::sampleQueues()
{
    char *all = reread(udpFd);
    if (!all)
        return;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    qint64 drops = 0;
    char *lineState = nullptr;
    // The first line is the header.
    strtok_r(all, "\n", &lineState);
    for (char *line = strtok_r(nullptr, "\n", &lineState); line;
         line = strtok_r(nullptr, "\n", &lineState)) {
        // Fields: 1 local address, 4 queues, last the drop counter.
        char *fields[16];
        int count = 0;
        char *state = nullptr;
        for (char *token = strtok_r(line, " \t", &state); token && count < 16;
             token = strtok_r(nullptr, " \t", &state))
            fields[count++] = token;
        if (count < 5)
            continue;
        const char *colon = std::strchr(fields[1], ':');
        if (!colon || std::strcmp(colon, wanted) != 0)
            continue;
        if (const char *rx = std::strchr(fields[4], ':'))
            peakQueue = qMax(peakQueue, qint64(std::strtoll(rx + 1, nullptr, 16)));
        drops += std::strtoll(fields[count - 1], nullptr, 10);
    }
    lastDrops = drops;
}
