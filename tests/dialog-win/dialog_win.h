// The windows-lane dialog test: the module's entry point as loaded from Q32PCX.FIO.
#pragma once

#include <windows.h>

#include "module/exports.h"

using ShowDlgFileData = decltype(&qfPcxShowDlgFileData);

void SetShowDialogEntry(ShowDlgFileData entry);
