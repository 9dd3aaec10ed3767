// SPDX-License-Identifier: MIT
#ifndef APPLICATION_H
#define APPLICATION_H

// What the program sets up before its window exists: the heap's handling of
// small blocks, the compiled-in resources and the application-wide Arial 9
// font.
void setUpApplication();

#endif // APPLICATION_H
