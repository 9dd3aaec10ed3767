// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/discoverylog.h"
#include "core/discoveryversion.h"
#include "resources.h"
#include "steadypalettestyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QtGlobal>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

void tuneHeap()
{
#ifdef __GLIBC__
    // A full table is a great many small blocks. glibc parks freed small
    // blocks in its fast bins and merges them all at the next large
    // allocation, so Clear would take about twice as long (intake_bench shows
    // it). Without fast bins a block is merged as it is freed, at no visible
    // cost elsewhere.
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace

void warnIfRoot()
{
#ifndef _WIN32
    if (geteuid() == 0)
        qCWarning(lcWindow, "%s",
                  qUtf8Printable(
                      QCoreApplication::translate("Application",
                                                  "talvorn-discovery: running as root. It needs no "
                                                  "privileges; start it as an ordinary user.")));
#endif
}

bool answerInfoOptions(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--version" || argument == "-v") {
            std::fputs("talvorn-discovery " DISCOVERY_VERSION "\n", stdout);
            return true;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(
                qUtf8Printable(QCoreApplication::translate(
                    "Application",
                    "Usage: talvorn-discovery [options]\n"
                    "Opens the window that searches the network of one local IPv4 address\n"
                    "for discovery devices (transmitters, receivers, wall-plate transmitters)\n"
                    "and lists what answered. Nothing is sent until Search is pressed.\n"
                    "\n"
                    "Options:\n"
                    "  -h, --help            Displays this help.\n"
                    "  -v, --version         Displays version information.\n"
                    "  -platform NAME        Qt's display platform (xcb, wayland, offscreen).\n"
                    "  -style NAME           Qt's widget style.\n"
                    "\n"
                    "Searching from a terminal, without a window: talvorn-discovery-cli.\n")),
                stdout);
            return true;
        }
    }
    return false;
}

void setUpEnvironment()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The whole window follows the display's scaling, fractions such as
    // 125 % and 150 % too, as Qt 6 does unasked; at 100 % nothing changes.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
    // A widgets-only window never draws with OpenGL, yet the xcb platform
    // would load the system's GL driver for every window it creates.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

void setUpApplication()
{
    tuneHeap();
    // First: setting a style sets the palette and the fonts anew.
    installSteadyPaletteStyle();
    initDiscoveryResources();
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9, QFont::Normal, false));
}
