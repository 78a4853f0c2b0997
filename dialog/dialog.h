// The properties dialog: parameter table, dialog procedure, display formatting.
#pragma once

#include <cstddef>

#include "module/exports.h"

// ---- dialog parameter table ------------------------------------------------------------
struct DialogParamSlot {
    HGLOBAL blockHandle;  // 0: free
    LPVOID blockPointer;
    WORD blockSize;
};
constexpr int dialogParamSlots = 20;
extern DialogParamSlot DialogParamTable[dialogParamSlots];

LPVOID RegisterDialogParams(WORD size);
INT ReleaseDialogParams(LPVOID pointer);
LPVOID FindDialogParams(WORD key, WORD offset);

// ---- properties dialog ---------------------------------------------------------------------
#pragma pack(push, 4)
struct DialogParams {
    HWND dialogWindow;
    DWORD reserved;
    DWORD hostValue;
    HGLOBAL fileData;
    DWORD enablePrevious;
    DWORD enableNext;
};
#pragma pack(pop)
static_assert(sizeof(DialogParams) == 24 && offsetof(DialogParams, enableNext) == 20);

void InitPropertiesDialog(HWND dialog, HGLOBAL fileData, BOOL enablePrevious, BOOL enableNext);

// ---- display formatting -----------------------------------------------------------------------
void CompactPath(LPSTR path, INT limit);
void FormatThousands(INT value, LPSTR out);
void FormatByteSize(INT bytes, LPSTR out);
void FormatResolution(INT resolution, LPSTR out);
