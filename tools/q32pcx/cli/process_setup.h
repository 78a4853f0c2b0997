// What the process sets up with the system before any command runs, each platform's own
// (process_setup_posix.cpp, process_setup_win32.cpp).
#pragma once

// On Windows: libraries loaded only from the tool's folder, the module's and the
// system's, and the console's output in UTF-8. Natively nothing is needed.
void SetUpProcess();
