// The paragraphs of the commands' descriptions that only one platform has
// (command_texts_posix.cpp: none; command_texts_win32.cpp), each ending in a newline.
#pragma once

// show: the dialog in the windows build.
extern const char showDialogNote[];
// convert: PNG through the platform's imaging component.
extern const char convertPngNote[];
// convert: what the console's control events do to a temporary.
extern const char convertSignalNote[];
// view: the console's terminal sequences.
extern const char viewConsoleNote[];
