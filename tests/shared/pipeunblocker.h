// SPDX-License-Identifier: MIT
#ifndef PIPEUNBLOCKER_H
#define PIPEUNBLOCKER_H

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// A writer for a named pipe that opens it only once the call under test
// has returned, or, should the call wait for a writer, at last, so that
// the test ends. Which came first tells whether the call waited: an order,
// not a time, so a loaded machine cannot fail a call that returned at once.
class PipeUnblocker
{
public:
    explicit PipeUnblocker(const QByteArray &name)
        : m_thread([this, name] { run(name); })
    { }
    ~PipeUnblocker() { finish(); }

    // The call returned: the writer may open. Then whether it had opened
    // first, because the call still waited for it.
    bool returnedFirst()
    {
        finish();
        return !m_openedFirst;
    }

private:
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_returned = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void run(const QByteArray &name)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A call that waits is waited for this long, then let go.
            m_openedFirst = !m_wake.wait_for(lock, std::chrono::seconds(10),
                                             [this] { return m_returned; });
        }
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_returned = false;
    bool m_openedFirst = false;
    // Last, so that all it reads is made before it starts.
    std::thread m_thread;
};

#endif // PIPEUNBLOCKER_H
