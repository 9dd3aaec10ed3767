// SPDX-License-Identifier: MIT
#include "application.h"
#include "core/discoverylog.h"
#include "core/output/outsidetext.h"
#include "screenfit.h"
#include "widget.h"

#include <QApplication>

// Answers information options before any QApplication exists, then installs the log handler, sets
// up the application and fits the window to its screen before showing it.
int main(int argc, char *argv[])
{
    if (answerInfoOptions(argc, argv))
        return 0;
    DiscoveryLog::installHandler(OutsideText::shown);
    warnIfRoot();
    setUpEnvironment();
    QApplication app(argc, argv);
    setUpApplication();
    Widget window;
    ScreenFit::fit(&window);
    window.show();
    return app.exec();
}
