// IntlSettings: natively a win.ini of the test's own; under Windows the user's profile of
// the test's Wine prefix, put back as it was when the scope ends.
#include <cstdio>
#include <map>
#include <string>

#include "unit/dialog_harness.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/posix/hooks.h"

struct IntlSettings::Saved {
    std::string path;
    std::map<std::string, std::string> keys;
};

IntlSettings::IntlSettings() : saved_(new Saved)
{
    // mkstemp replaces the six X's in place, which needs a writable array, and creates the file,
    // so the name is taken before Set opens it.
    char path[] = "/tmp/q32-intl-XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    saved_->path = path;
    PlatformSetProfilePath(path);
}

IntlSettings::~IntlSettings()
{
    PlatformSetProfilePath(nullptr);
    std::remove(saved_->path.c_str());
    delete saved_;
}

void IntlSettings::Set(const char *key, const char *value)
{
    // A null value removes the key, as null does for WriteProfileStringA in the Windows form.
    if (value)
        saved_->keys[key] = value;
    else
        saved_->keys.erase(key);
    // Opening with "w" empties the file, so the map has to hold every key set so far: after
    // iMeasure=1, setting sThousand writes both lines.
    FILE *file = std::fopen(saved_->path.c_str(), "w");
    if (!file)
        return;
    std::fputs("[intl]\n", file);
    for (const auto &entry : saved_->keys)
        std::fprintf(file, "%s=%s\n", entry.first.c_str(), entry.second.c_str());
    std::fclose(file);
}

#else

namespace {
// Only the keys listed here are saved, cleared and put back, so a test that sets another key must
// add it.
const char *const intlKeys[] = {"sThousand", "iMeasure"};
// The literal is split because a and b are hex digits and would otherwise extend the \x01 escape.
const char absent[] = "\x01" "absent";
}  // namespace

struct IntlSettings::Saved {
    std::map<std::string, std::string> before;  // absent keys hold the marker
};

IntlSettings::IntlSettings() : saved_(new Saved)
{
    for (const char *key : intlKeys) {
        char value[64];
        GetProfileStringA("intl", key, absent, value, sizeof value);
        saved_->before[key] = value;
        WriteProfileStringA("intl", key, nullptr);
    }
}

IntlSettings::~IntlSettings()
{
    for (const auto &entry : saved_->before)
        WriteProfileStringA("intl", entry.first.c_str(),
                            entry.second == absent ? nullptr : entry.second.c_str());
    delete saved_;
}

void IntlSettings::Set(const char *key, const char *value)
{
    WriteProfileStringA("intl", key, value);
}

#endif
