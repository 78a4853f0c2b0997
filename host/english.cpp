#include "host/english.h"

#include "resources/ids.h"

namespace {

struct EnglishEntry {
    int messageId;
    const char *text;
    const char *hint;
};

const EnglishEntry entries[] = {
    {msgGlobalMemory, "out of memory", "close other programs, or try a smaller image"},
    {msgLocalMemory, "out of memory", "close other programs, or try a smaller image"},
    {msgNoString, "a text of the module is missing", "install the module again"},
    {msgNoDialog, "the properties dialog cannot be shown", "q32pcx info gives the same properties"},
    {msgBadParameter, "the module was given a bad parameter", nullptr},
    {msgUnknownFormat, "not a PCX file the module can read", "check that the file is a PCX image"},
    {msgReadError, "read error: the file is damaged or cut short",
     "--partial writes the lines that were read"},
    {msgWriteError, "write error", "check the space and the permissions of the output's folder"},
    {msgUnsupportedFile, "a PCX layout the module does not read",
     "another program may convert it to a layout it does"},
    {msgDialogTableFull, "too many properties dialogs are open", "close one"},
    {msgNoPalette, "the palette cannot be read: the file is damaged", nullptr},
    {msgUnknownDataType, "a data type the module does not write", "--type chooses another"},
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
