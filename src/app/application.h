// SPDX-License-Identifier: MIT
#ifndef APPLICATION_H
#define APPLICATION_H

// What the program sets before its QApplication exists: a window that scales
// with the display (Qt 5; Qt 6 does it by itself), and no OpenGL integration
// on X11 unless the user asks for one through QT_XCB_GL_INTEGRATION.
void setUpEnvironment();

// What the program sets up before its window exists: the heap's handling of
// small blocks, the style (SteadyPaletteStyle over the platform's), the
// compiled-in resources and the application-wide Arial 9 font.
void setUpApplication();

// The window parses what any host on the network sends, opens a browser and
// writes files where it is told: none of it needs root, so it says so on
// standard error when it has it.
void warnIfRoot();

// --help and --version, answered on standard output before any display is
// opened, as a desktop program's manual page promises; true when the program
// is then done. Every other argument is left to Qt.
bool answerInfoOptions(int argc, char *argv[]);

#endif // APPLICATION_H
