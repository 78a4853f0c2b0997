// The reference host: loads a module file by path at run time and drives it only
// through its exports, as the Windows host application does. It owns the files, the
// FileData blocks and the palettes. Used by the integration tests and by q32pcx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module/exports.h"
#include "module/filedata.h"

// ---- the loaded module ------------------------------------------------------------------
struct PcxModule {
    void *library = nullptr;  // dlopen handle, or the HMODULE
    INT(WINAPI *getFileFmtNum)(void) = nullptr;
    INT_PTR(WINAPI *dlgProcPcxInfo)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    HGLOBAL(WINAPI *getFormatInfo)(void) = nullptr;
    INT_PTR(WINAPI *getFileData)(HFILE, DWORD, DWORD, DWORD) = nullptr;
    INT_PTR(WINAPI *showDlgFileData)(DWORD_PTR, HWND, HGLOBAL, DWORD, BOOL, BOOL) = nullptr;
    INT(WINAPI *fileRead)(HFILE, DWORD, HGLOBAL, DWORD_PTR, ReadLineCallback, DWORD) = nullptr;
    INT(WINAPI *fileWrite)(HFILE, HGLOBAL, DWORD_PTR, WriteLineCallback) = nullptr;
    INT(WINAPI *showDlgOpenOption)(DWORD, DWORD, DWORD, DWORD, DWORD) = nullptr;
    INT(WINAPI *fileReadVector)(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) = nullptr;
    INT(WINAPI *fileWriteVector)(DWORD, DWORD, DWORD, DWORD, DWORD) = nullptr;
    INT(WINAPI *getOffsetTable)(DWORD, DWORD) = nullptr;
    INT(WINAPI *getPreviewImage)(DWORD, DWORD) = nullptr;
};

// Loads the module file and resolves every export (by ordinal on Windows, by name
// natively). False with a message in error when the file or an export is missing.
bool LoadPcxModule(const char *path, PcxModule *module, std::string *error);
void UnloadPcxModule(PcxModule *module);
// The module file built beside the running executable (…/Q32PCX.FIO).
std::string DefaultModulePath();

// ---- reports ------------------------------------------------------------------------------
struct HostReport {
    int areaCode, routineCode, siteCode, messageId;
    std::string text;  // UTF-8
    std::string context() const;  // "821/1/2"
};
// Installs the host's sink on Q32MISC; reports are collected until taken.
void HostCollectReports();
std::vector<HostReport> HostTakeReports();

// ---- files ---------------------------------------------------------------------------------
HFILE HostOpenRead(const char *path);     // HFILE_ERROR on failure
HFILE HostCreateFile(const char *path);   // truncates; HFILE_ERROR on failure
void HostCloseFile(HFILE file);
// The path as the module's display expects it: absolute, drive prefix, backslashes
// (natively "Z:\home\…" as Wine shows Linux paths).
std::string HostDisplayPath(const char *path);
