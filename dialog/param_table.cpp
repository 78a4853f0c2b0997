// DialogParamTable: the registry of the parameter blocks of open dialogs. Dialogs nest
// inside one another's modal loops, so up to 20 blocks live at once; every scan starts at
// slot 0, so the lowest matching slot wins and a freed slot is the first to be reused.
#include <cstring>

#include "dialog/dialog.h"
#include "module/report.h"

DialogParamSlot DialogParamTable[dialogParamSlots];

LPVOID RegisterDialogParams(WORD size)
{
    int slot = 0;
    while (slot < dialogParamSlots && DialogParamTable[slot].blockHandle != 0)
        ++slot;
    if (slot == dialogParamSlots) {
        ReportFailure(errDialogTableFull);
        return nullptr;
    }

    DialogParamSlot &entry = DialogParamTable[slot];
    // Fixed, not movable: the dialog keeps the address for its whole life.
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, size);
    LPVOID pointer = block ? GlobalLock(block) : nullptr;
    if (!pointer) {
        // A block that cannot be locked is as good as none: the slot stays free.
        if (block)
            GlobalFree(block);
        ReportFailure(errDialogParamsAlloc);
        return nullptr;
    }
    entry.blockHandle = block;
    entry.blockPointer = pointer;
    entry.blockSize = size;
    return pointer;
}

INT ReleaseDialogParams(LPVOID pointer)
{
    // A released slot holds a null address; null must not match it.
    for (int slot = 0; pointer && slot < dialogParamSlots; ++slot) {
        DialogParamSlot &entry = DialogParamTable[slot];
        if (entry.blockPointer != pointer)
            continue;
        GlobalUnlock(entry.blockHandle);
        GlobalFree(entry.blockHandle);
        entry.blockHandle = 0;
        entry.blockPointer = nullptr;  // blockSize is kept
        return 1;
    }
    ReportFailure(errReleaseUnknown);
    return 0;
}

LPVOID FindDialogParams(WORD key, WORD offset)
{
    for (int slot = 0; slot < dialogParamSlots; ++slot) {
        const DialogParamSlot &entry = DialogParamTable[slot];
        // A word that lies past the block's end is not part of it.
        if (entry.blockHandle == 0 || (DWORD)offset + sizeof(WORD) > entry.blockSize)
            continue;
        WORD word;
        std::memcpy(&word, (const BYTE *)entry.blockPointer + offset, sizeof word);
        if (word == key)
            return entry.blockPointer;
    }
    ReportFailure(errFindUnknown);
    return nullptr;
}
