// qfPcxShowDlgFileData and DlgProcPcxInfo: the modal "Propriétés" dialog over the host's
// window, which shows one FileData block and tells which button ended it.
#include "dialog/dialog.h"
#include "module/globals.h"
#include "module/report.h"
#include "resources/ids.h"
#include "support/q32misc.h"

namespace {

// What ends the dialog with which result.
constexpr INT_PTR resultClose = 1;
constexpr INT_PTR resultPrevious = 2;
constexpr INT_PTR resultNext = 3;

BOOL OnCommand(HWND dialog, WORD id)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:  // the Escape key and the close box
        EndDialog(dialog, resultClose);
        return TRUE;
    case IDC_PREVIOUS:
        EndDialog(dialog, resultPrevious);
        return TRUE;
    case IDC_NEXT:
        EndDialog(dialog, resultNext);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR WINAPI qfPcxShowDlgFileData(DWORD_PTR hostValue, HWND parentWindow, HGLOBAL fileData,
                                    DWORD, BOOL enablePrevious, BOOL enableNext)
{
    DialogParams *params = (DialogParams *)RegisterDialogParams(sizeof(DialogParams));
    if (!params)
        return 0;
    params->hostValue = (DWORD)hostValue;
    params->fileData = fileData;
    params->reserved = 0;
    params->enablePrevious = (DWORD)enablePrevious;
    params->enableNext = (DWORD)enableNext;

    INT_PTR result = DialogBoxParamA(moduleInstance, MAKEINTRESOURCEA(IDD_PROPERTIES),
                                     parentWindow, DlgProcPcxInfo, (LPARAM)params);
    ReleaseDialogParams(params);
    if (result == -1) {
        ReportFailure(errDialogCreate);
        return 0;
    }
    return result;
}

INT_PTR WINAPI DlgProcPcxInfo(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        DialogParams *params = (DialogParams *)lParam;
        if (params) {
            params->dialogWindow = dialog;
            InitPropertiesDialog(dialog, params->fileData, (BOOL)params->enablePrevious,
                                 (BOOL)params->enableNext);
        }
        MiscInitDialog(dialog, 1);
        return TRUE;  // the platform sets the default focus
    }
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    default:
        return FALSE;
    }
}
