// The English table of the module's messages, one entry an id of its string table.
#include "host/english.h"

#include "resources/ids.h"

namespace {

struct EnglishMessage {
    int id;
    const char *text;
};

const EnglishMessage englishMessages[] = {
    {msgGlobalMemory, "not enough memory"},
    {msgLocalMemory, "not enough memory"},
    {msgNoString, "a text of the module could not be loaded"},
    {msgNoDialog, "the properties dialog could not be created"},
    {msgBadParameter, "invalid parameter"},
    {msgUnknownFormat, "not a PCX file"},
    {msgReadError, "the file could not be read: it is cut short or damaged"},
    {msgWriteError, "the file could not be written"},
    {msgUnsupportedFile, "not a PCX file, or a PCX layout that is not supported"},
    {msgDialogTableFull, "too many properties dialogs are open at once"},
    {msgNoPalette, "the colour palette could not be created"},
    {msgUnknownDataType, "unknown data type, or an image that a PCX file cannot hold"},
};

}  // namespace

const char *HostEnglishMessage(int messageId)
{
    for (const EnglishMessage &message : englishMessages)
        if (message.id == messageId)
            return message.text;
    return nullptr;
}

std::string HostEnglishReport(const HostReport &report)
{
    const char *english = HostEnglishMessage(report.messageId);
    return std::string(english ? english : report.text.c_str()) + " (" + report.context() + ")";
}
