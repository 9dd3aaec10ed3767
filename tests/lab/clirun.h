// SPDX-License-Identifier: MIT
#ifndef CLIRUN_H
#define CLIRUN_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <vector>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// One run of a program to its end: its exit code (-1 when it crashed or
// did not end within 30 s) and what it printed.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a command line, program first; its standard output goes to
// outputFile where one is given.
inline CliRun runToEnd(QStringList line, const QString &outputFile = QString())
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    process.start(line.takeFirst(), line);
    CliRun result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Starts a command line, program first, as posix_spawnp does with the file
// actions and attributes given; -1 when it could not.
inline pid_t spawnLine(const QStringList &line, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes = nullptr)
{
    std::vector<QByteArray> arguments;
    for (const QString &argument : line)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv.front(), actions, attributes, argv.data(), environ) == 0 ? pid
                                                                                            : -1;
}

// Waits up to timeoutMs for a spawned program to end, and kills it when it
// has not. Its exit code, -1 when it crashed or was killed; *endedMs, where
// it ended, the time the wait took.
inline int waitForEnd(pid_t pid, qint64 timeoutMs, qint64 *endedMs = nullptr)
{
    QElapsedTimer since;
    since.start();
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && since.elapsed() < timeoutMs) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            QThread::msleep(5);
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    if (endedMs)
        *endedMs = since.elapsed();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command line, program first, with its standard output a pipe that
// no one reads any more, as `| true` leaves it once true has ended, and
// SIGPIPE at its default, as a shell starts it; with notOpen, with no
// standard output at all, as `>&-` starts it.
inline CliRun runToClosedPipe(const QStringList &line, bool notOpen = false)
{
    CliRun result;
    QTemporaryFile err;
    int out[2];
    if (!err.open() || ::pipe(out) != 0)
        return result;
    ::close(out[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (notOpen)
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.handle(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const pid_t pid = spawnLine(line, &actions, &attributes);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    if (pid < 0)
        return result;
    result.exitCode = waitForEnd(pid, 30000);
    err.seek(0);
    result.err = err.readAll();
    return result;
}

// A command line started with its standard output a pipe whose reading end
// is out, and its standard error (unless errorsToo sends it to the pipe as
// well) in a file of its own.
struct PipedRun
{
    QTemporaryFile err;
    int out = -1;
    pid_t pid = -1;

    // False, with nothing left open, when it could not start.
    bool start(const QStringList &line, bool errorsToo)
    {
        int ends[2];
        if (!err.open() || ::pipe(ends) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_adddup2(&actions, errorsToo ? ends[1] : err.handle(),
                                         STDERR_FILENO);
        pid = spawnLine(line, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return false;
        }
        out = ends[0];
        return true;
    }

    QByteArray errors()
    {
        err.seek(0);
        return err.readAll();
    }
};

// Runs a command line, program first, with its standard output a pipe read
// here up to its first line and then closed, as `| head -n 1` does, SIGPIPE
// ignored as the program sets it. *reactionMs: from the close to the
// program's end; the program is killed when it has not ended 10 s after it.
inline CliRun runUntilFirstLineRead(const QStringList &line, qint64 *reactionMs)
{
    CliRun result;
    *reactionMs = -1;
    PipedRun run;
    if (!run.start(line, false))
        return result;
    char byte = 0;
    while (byte != '\n' && ::read(run.out, &byte, 1) == 1)
        result.out += byte;
    ::close(run.out);
    result.exitCode = waitForEnd(run.pid, 10000, reactionMs);
    result.err = run.errors();
    return result;
}

// Runs a command line, program first, with its standard output (and, when
// errorsToo, its standard error) a pipe whose reader stays but never reads,
// as a stalled | less or ssh leaves it; sends signal after waitMs.
// *reactionMs: from the signal to the program's end; the program is killed
// when it has not ended 10 s after it.
inline CliRun runToStalledPipe(const QStringList &line, bool errorsToo, int waitMs, int signal,
                               qint64 *reactionMs)
{
    CliRun result;
    *reactionMs = -1;
    PipedRun run;
    if (!run.start(line, errorsToo))
        return result;
    QThread::msleep(waitMs);
    ::kill(run.pid, signal);
    result.exitCode = waitForEnd(run.pid, 10000, reactionMs);
    ::close(run.out);
    result.err = run.errors();
    return result;
}

// The objects of JSON lines output.
inline QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    }
    return objects;
}

#endif // CLIRUN_H
