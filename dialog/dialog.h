// The properties dialog: parameter table, dialog procedure, display formatting.
#pragma once

#include <cstddef>
#include <cstdint>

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
static_assert(sizeof(DialogParams) == 24 && offsetof(DialogParams, reserved) == 4 &&
              offsetof(DialogParams, hostValue) == 8 && offsetof(DialogParams, fileData) == 12 &&
              offsetof(DialogParams, enablePrevious) == 16 &&
              offsetof(DialogParams, enableNext) == 20);

void InitPropertiesDialog(HWND dialog, HGLOBAL fileData, BOOL enablePrevious, BOOL enableNext);

// ---- display formatting -----------------------------------------------------------------------
// Room for any 64-bit number as grouped text: "9,223,372,036,854,775,807" and the NUL.
constexpr int groupedNumberSize = 26;

// Every formatter writes at most size bytes to its buffer, the NUL included; a text longer
// than that is cut.
//
// Shortens a path longer than limit by "...\" in place of its leading directories (which can
// make it up to four characters longer than the path); a path whose shortened form would not
// fit size stays as it is.
void CompactPath(LPSTR path, INT limit, int size);
// Decimal with the user's thousands separator; a negative value ungrouped. Every INT fits 14
// bytes, every 64-bit value groupedNumberSize.
void FormatThousands(INT value, LPSTR out, int size);
void FormatThousandsWide(int64_t value, LPSTR out, int size);
// "%s Octets" or, above 101376, "%s Ko". Sizes are 64-bit so that an image product
// beyond 2 GiB or an unsigned file size of 2 GiB or more shows its true value.
void FormatByteSize(int64_t bytes, LPSTR out, int size);
// "%d Pixels/Pouce" or "%d Pixels/Cm" from dots per inch times 10000.
void FormatResolution(INT resolution, LPSTR out, int size);
