// The command line of q32pcx, read by one parser.
#include "tools/q32pcx/cli/options.h"

#include <cstring>

#include "tools/q32pcx/cli/usage.h"

namespace {

bool HasName(const char *names, const std::string &name)
{
    for (const char *p = names; *p;) {
        const char *end = std::strchr(p, ' ');
        size_t length = end ? (size_t)(end - p) : std::strlen(p);
        if (name.size() == length && name.compare(0, length, p, length) == 0)
            return true;
        p += length;
        while (*p == ' ')
            ++p;
    }
    return false;
}

bool IsNumber(const char *text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The options every command takes.
std::vector<OptionSpec> SharedSpecs(SharedOptions *shared)
{
    return {
        {"--module", OptionValue::Required,
         [shared](const std::string &, const std::string *value) -> std::string {
             if (value->empty())
                 return "--module needs a path";
             shared->modulePath = *value;
             return "";
         },
         "a path"},
        {"--quiet -q", OptionValue::None, SetFlag(&shared->quiet)},
    };
}

}  // namespace

std::function<std::string(const std::string &, const std::string *)> StoreText(std::string *into)
{
    return [into](const std::string &name, const std::string *value) -> std::string {
        if (value->empty())
            return name + " needs a value";
        *into = *value;
        return "";
    };
}

std::function<std::string(const std::string &, const std::string *)> SetFlag(bool *into)
{
    return [into](const std::string &, const std::string *) -> std::string {
        *into = true;
        return "";
    };
}

int ParseCommandLine(const char *command, int argc, char **argv,
                     const std::vector<OptionSpec> &specs, SharedOptions *shared,
                     ParsedCommandLine *parsed, bool untilOperand, int *next)
{
    std::vector<OptionSpec> all = SharedSpecs(shared);
    all.insert(all.end(), specs.begin(), specs.end());
    bool onlyOperands = false;
    int i = 1;
    for (; i < argc; ++i) {
        const char *argument = argv[i];
        if (onlyOperands || argument[0] != '-' || argument[1] == '\0') {
            if (untilOperand)
                break;
            parsed->files.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            onlyOperands = true;
            continue;
        }
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            parsed->help = true;
            return -1;
        }
        std::string name = argument;
        std::string inlineValue;
        bool hasInline = false;
        size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.erase(equals);
            hasInline = true;
        }
        const OptionSpec *spec = nullptr;
        for (const OptionSpec &candidate : all)
            if (HasName(candidate.names, name))
                spec = &candidate;
        if (!spec)
            return UsageError(command, "unknown option '" + std::string(argument) + "'");
        std::string value = inlineValue;
        const std::string *given = hasInline ? &value : nullptr;
        switch (spec->value) {
        case OptionValue::None:
            if (hasInline)
                return UsageError(command, name + " takes no value");
            break;
        case OptionValue::Required:
            if (!hasInline) {
                if (i + 1 >= argc)
                    return UsageError(command, name + " needs " + spec->needs);
                value = argv[++i];
                given = &value;
            }
            break;
        case OptionValue::OptionalNumber:
            if (!hasInline && i + 1 < argc && IsNumber(argv[i + 1])) {
                value = argv[++i];
                given = &value;
            }
            break;
        }
        std::string error = spec->take(name, given);
        if (!error.empty())
            return UsageError(command, error);
    }
    if (next)
        *next = i;
    return -1;
}
