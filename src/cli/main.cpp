// SPDX-License-Identifier: MIT
#include "cliapp.h"
#include "clioptions.h"
#include "core/discoverylog.h"
#include "core/discoveryversion.h"
#include "core/output/outsidetext.h"

#include <QCoreApplication>

#include <cstdio>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
#ifndef _WIN32
    // A reader that went away (| head) makes writes fail with EPIPE, which
    // is told and gives status 2, instead of ending us without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // A standard descriptor left closed (>&-) would be the next file or
    // socket opened, which would then take what is printed: /dev/null, read
    // only, holds its place, so that printing fails and is told.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", O_RDONLY);
    }
#endif
    DiscoveryLog::installHandler(OutsideText::shown);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvorn-discovery-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DISCOVERY_VERSION));

    CliOptions options;
    QString message;
    switch (parseCliOptions(QCoreApplication::arguments(), &options, &message)) {
    case ParseOutcome::Help:
    case ParseOutcome::Version:
        std::fputs(qUtf8Printable(message), stdout);
        return 0;
    case ParseOutcome::Error:
        // The message may quote an argument: shown, never obeyed.
        std::fprintf(stderr, "talvorn-discovery-cli: %s\n%s\n",
                     qUtf8Printable(OutsideText::shown(message)),
                     qUtf8Printable(QCoreApplication::translate("CliOptions", "Try --help.")));
        return CliExit::Error;
    case ParseOutcome::Run:
        break;
    }

    CliApp cli(options);
    int status = CliExit::Error;
    if (!cli.start(&status))
        return status;
    return app.exec();
}
