// A second stream on the file of a stream open for writing only, open for reading and
// writing, for a writer that reads back what it wrote (libtiff links each directory so).
#pragma once

#include <cstdio>

// A new "r+b" stream on a duplicate of file's descriptor; file stays open, the caller's.
// nullptr with errno set when it cannot be made.
FILE *UpdateStreamOf(FILE *file);
