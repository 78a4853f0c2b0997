// The English table of the module's messages, one entry an id of its string table.
#include "host/english.h"

#include "resources/ids.h"

namespace {

// Turns a message id of the module into its English sentence, its advice, or a full report line
// with the report's context in brackets. The lookups share one linear search over a constant
// table, and the report falls back on the module's own text when the id has no entry. The pointers
// returned are to string literals, so they stay valid and callers must not free them.
struct EnglishEntry {
    int messageId;
    const char *text;
    // nullptr where there is no advice, so a caller of HostEnglishHint cannot tell that case from
    // an unknown id.
    const char *hint;
};

// Entries are matched by messageId, not by position, so their order is free; of two with the same
// id the first would win.
const EnglishEntry entries[] = {
    {msgGlobalMemory, "not enough memory", "close other programs, or try a smaller image"},
    {msgLocalMemory, "not enough memory", "close other programs, or try a smaller image"},
    {msgNoString, "a text of the module could not be loaded", "install the module again"},
    {msgNoDialog, "the properties dialog could not be created", "q32pcx info gives the same properties"},
    {msgBadParameter, "invalid parameter", nullptr},
    {msgUnknownFormat, "not a PCX file", "check that the file is a PCX image"},
    {msgReadError, "the file could not be read: it is cut short or damaged",
     "--partial writes the lines that were read"},
    {msgWriteError, "the file could not be written", "check the space and the permissions of the output's folder"},
    {msgUnsupportedFile, "not a PCX file, or a PCX layout that is not supported",
     "another program may convert it to a layout the module reads"},
    {msgDialogTableFull, "too many properties dialogs are open at once", "close one"},
    {msgNoPalette, "the colour palette could not be created", nullptr},
    {msgUnknownDataType, "unknown data type, or an image that a PCX file cannot hold", "--type chooses another"},
};

const EnglishEntry *Find(int messageId)
{
    for (const EnglishEntry &entry : entries)
        if (entry.messageId == messageId)
            return &entry;
    return nullptr;
}

}  // namespace

const char *HostEnglishText(int messageId)
{
    const EnglishEntry *entry = Find(messageId);
    return entry ? entry->text : nullptr;
}

const char *HostEnglishHint(int messageId)
{
    const EnglishEntry *entry = Find(messageId);
    return entry ? entry->hint : nullptr;
}

std::string HostEnglishReport(const HostReport &report)
{
    const char *english = HostEnglishText(report.messageId);
    // Builds the string at once, so the result keeps no pointer into report.
    return std::string(english ? english : report.text.c_str()) + " (" + report.context() + ")";
}
