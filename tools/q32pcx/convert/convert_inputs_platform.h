// Each platform's half of planning a run's inputs (convert_inputs_posix.cpp,
// convert_inputs_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

// One look at a named input: *identity its FileIdentityKey (empty when nothing is
// there), *size its length; true when it is a regular file, whose bytes the plan may
// read (a FIFO or a device is never read here).
bool LookAtNamedInput(const std::string &in, std::string *identity, int64_t *size);
