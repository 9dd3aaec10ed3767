// SPDX-License-Identifier: MIT
#include "devicefleet.h"
#include "fleetoptions.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int stopPipe[2] = { -1, -1 };

void requestStop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devicefleet"));

    Fleet::FleetOptions options;
    QString message;
    switch (Fleet::parseArguments(QCoreApplication::arguments(), &options, &message)) {
    case Fleet::ParseOutcome::Help:
        std::fputs(qPrintable(message), stdout);
        return 0;
    case Fleet::ParseOutcome::Error:
        std::fprintf(stderr, "devicefleet: %s\nTry devicefleet --help.\n", qPrintable(message));
        return 2;
    case Fleet::ParseOutcome::Run:
        break;
    }

    Fleet::DeviceFleet fleet(options);
    QObject::connect(&fleet, &Fleet::DeviceFleet::finished, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);

    // Ctrl-C or kill ends the run like --exit-after does, summary included.
    if (pipe(stopPipe) != 0) {
        std::perror("pipe");
        return 1;
    }
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &fleet,
                     &Fleet::DeviceFleet::finish);
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    QString error;
    if (!fleet.start(&error)) {
        std::fprintf(stderr, "devicefleet: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
