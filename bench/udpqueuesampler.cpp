// SPDX-License-Identifier: MIT
#include "udpqueuesampler.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

UdpQueueSampler::UdpQueueSampler(quint16 port, const std::atomic<int> *handed, int intervalMs)
    : port(port)
    , handed(handed)
    , intervalMs(intervalMs)
{
}

UdpQueueSampler::~UdpQueueSampler()
{
    stop();
}

void UdpQueueSampler::start()
{
    stopping = false;
    readAtStart = lastRead = datagramsRead();
    thread = std::thread([this] {
        while (!stopping) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

void UdpQueueSampler::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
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
qint64 UdpQueueSampler::datagramsRead()
{
    std::FILE *file = std::fopen("/proc/self/net/snmp", "r");
    if (!file)
        return -1;
    char header[1024];
    char values[1024];
    qint64 result = -1;
    while (std::fgets(header, sizeof header, file)) {
        if (std::strncmp(header, "Udp:", 4) != 0)
            continue;
        if (!std::fgets(values, sizeof values, file))
            break;
        char *headerState = nullptr;
        char *valueState = nullptr;
        char *name = strtok_r(header, " \n", &headerState);
        char *value = strtok_r(values, " \n", &valueState);
        while (name && value) {
            if (std::strcmp(name, "InDatagrams") == 0) {
                result = std::strtoll(value, nullptr, 10);
                break;
            }
            name = strtok_r(nullptr, " \n", &headerState);
            value = strtok_r(nullptr, " \n", &valueState);
        }
        break;
    }
    std::fclose(file);
    return result;
}

// Lines read "sl local rem st tx_queue:rx_queue tr tm->when retrnsmt uid
// timeout inode ref pointer drops", addresses and queues in hexadecimal.
void UdpQueueSampler::sampleQueues()
{
    std::FILE *file = std::fopen("/proc/self/net/udp", "r");
    if (!file)
        return;
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    char line[512];
    qint64 drops = 0;
    bool header = true;
    while (std::fgets(line, sizeof line, file)) {
        if (header) {
            header = false;
            continue;
        }
        // Fields: 1 local address, 4 queues, last the drop counter.
        char *fields[16];
        int count = 0;
        char *state = nullptr;
        for (char *token = strtok_r(line, " \t\n", &state); token && count < 16;
             token = strtok_r(nullptr, " \t\n", &state))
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
    std::fclose(file);
    lastDrops = drops;
}
