// What each command does, at length (the man page), and in its first paragraph (--help).
#pragma once

// The description of the command named so; paragraphs are separated by an empty line.
const char *CommandDescription(const char *name);
