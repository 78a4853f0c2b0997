// The reference host: loads a module file by path at run time and drives it only
// through its exports, as the Windows host application does. It owns the files, the
// FileData blocks and the palettes. Used by the integration tests and by q32pcx.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/report_record.h"
#include "module/exports.h"
#include "module/filedata.h"

// ---- the loaded module ------------------------------------------------------------------
// Each entry point's type is the module's own declaration (module/exports.h), not a copy.
struct PcxModule {
    void *library = nullptr;  // dlopen handle, or the HMODULE
    decltype(&qfDLLGetFileFmtNum) getFileFmtNum = nullptr;
    decltype(&DlgProcPcxInfo) dlgProcPcxInfo = nullptr;
    decltype(&qfPcxGetFormatInfo) getFormatInfo = nullptr;
    decltype(&qfPcxGetFileData) getFileData = nullptr;
    decltype(&qfPcxShowDlgFileData) showDlgFileData = nullptr;
    decltype(&qfPcxFileRead) fileRead = nullptr;
    decltype(&qfPcxFileWrite) fileWrite = nullptr;
    decltype(&qfPcxShowDlgOpenOption) showDlgOpenOption = nullptr;
    decltype(&qfPcxFileReadVector) fileReadVector = nullptr;
    // One routine under two names: the .def file exports qfPcxShowDlgOpenOption again.
    decltype(&qfPcxShowDlgOpenOption) fileWriteVector = nullptr;
    decltype(&qfPcxGetOffsetTable) getOffsetTable = nullptr;
    decltype(&qfPcxGetPreviewImage) getPreviewImage = nullptr;
};

// Loads the module file and resolves every export (by ordinal on Windows, by name
// natively). False with a message in error when the file or an export is missing.
bool LoadPcxModule(const char *path, PcxModule *module, std::string *error);
void UnloadPcxModule(PcxModule *module);
// The module file built beside the running executable (…/Q32PCX.FIO).
std::string DefaultModulePath();

// ---- reports ------------------------------------------------------------------------------
// Installs the host's sink on Q32MISC; reports are collected until taken.
void HostCollectReports();
std::vector<HostReport> HostTakeReports();

// ---- files ---------------------------------------------------------------------------------
HFILE HostOpenRead(const char *path);     // HFILE_ERROR on failure
HFILE HostCreateFile(const char *path);   // truncates; HFILE_ERROR on failure
// Creates a file that does not exist yet, never through a link; natively with the
// permission bits mode less the umask (by default readable and writable by its owner
// only, as on Windows). HFILE_ERROR (errno, or GetLastError on Windows) when anything
// is at path already. On Windows it may be deleted while open (it goes when closed).
HFILE HostCreateNewFile(const char *path, int mode = 0600);
void HostCloseFile(HFILE file);
// A scratch file, empty, for reading and writing, gone when closed: natively a memory file
// of the platform layer when inMemory, else (and always on Windows) a temporary file
// created exclusively under a random name. HFILE_ERROR with error set on failure.
HFILE HostCreateScratchFile(bool inMemory, std::string *error);
// True for a memory file of the platform layer (never on Windows).
bool HostIsMemoryFile(HFILE file);
// Natively, a memory file of the platform layer holding a copy of the size bytes at
// data, positioned at its start; HFILE_ERROR when it cannot be made, and always on
// Windows.
HFILE HostMemoryFileOf(const void *data, size_t size);
// The bytes [offset, offset + size) of the file at path as a scratch file of their own,
// positioned at its start, so that the module's absolute seeks and its search from
// the end see that part alone (a page of a DCX file). In memory when size is at most
// memoryLimit. A part must end within 2 GB, what the module's positions address.
HFILE HostOpenFilePart(const char *path, uint64_t offset, uint64_t size, uint64_t memoryLimit,
                       std::string *error);
// Copies the whole of from (a file the module wrote) to the current position of to;
// *size is the number of bytes.
bool HostAppendFile(HFILE from, HFILE to, uint64_t *size, std::string *error);
// The path as the module's display expects it: absolute, drive prefix, backslashes
// (natively "Z:\home\…" as Wine shows Linux paths).
std::string HostDisplayPath(const char *path);

// ---- images: a file identified by the module ------------------------------------------------
// A file the host holds open together with the module's FileData block for it.
struct HostImage {
    HFILE file = HFILE_ERROR;
    HGLOBAL fileData = 0;  // 0 unless the module accepted the file
    INT_PTR result = 0;    // qfPcxGetFileData's result: a handle, 0 or -1
};

// Opens path and hands it to qfPcxGetFileData; on acceptance fills fileName
// (HostDisplayPath) and fileSize as the Windows host does and keeps the file open
// for the read. False when the file cannot be opened (error says why) or the
// module turned it down (image->result 0 or -1; the module has reported why).
bool HostIdentifyFile(const PcxModule &module, const char *path, HostImage *image,
                      std::string *error);
// The same for a file already open (a part of a file, a scratch file): the module gets
// it from its start; shownPath is what fileName shows. The image owns the file from
// now on, also when false is returned (it is closed then).
bool HostIdentifyOpenFile(const PcxModule &module, HFILE file, const char *shownPath,
                          HostImage *image, std::string *error);
// Closes the file and frees the block and its palette.
void HostReleaseImage(HostImage *image);

// A copy of the block's 754 bytes (locks and unlocks it); false for a bad handle.
bool HostCopyFileData(HGLOBAL fileData, FileData *copy);
// Frees a FileData block and the palette handle in it.
void HostFreeFileData(HGLOBAL fileData);

// ---- reading ----------------------------------------------------------------------------------
// Receives each line the module hands over; the result goes back to the module
// (> 0 asks for the next line). line is valid during the call only.
using HostLineSink = std::function<INT(INT index, const BYTE *line, INT width, DWORD flags)>;
// qfPcxFileRead on the image's own file; returns the module's result.
INT HostReadLines(const PcxModule &module, const HostImage &image, const HostLineSink &sink);

// ---- writing ----------------------------------------------------------------------------------
// Supplies line index: set *line and return 1, or return 0 (fail) or -1 (stop).
using HostLineProvider = std::function<INT_PTR(INT index, INT width, DWORD flags, const void **line)>;
// qfPcxFileWrite on an open file; returns the module's result.
INT HostWriteLines(const PcxModule &module, HFILE file, HGLOBAL fileData,
                   const HostLineProvider &provider);
// A new movable FileData block (754 bytes, zero-filled) set up for writing.
HGLOBAL HostNewFileData(INT width, INT height, INT xResolution, INT yResolution, INT dataType,
                        DWORD palette);

// ---- palettes -----------------------------------------------------------------------------------
// A logical palette (version 0x300, flags 0) of the given entries; 0 on failure.
DWORD HostCreatePalette(const std::vector<PALETTEENTRY> &entries);
// Every entry of the palette (empty for 0 or a bad handle).
std::vector<PALETTEENTRY> HostPaletteEntries(DWORD palette);
void HostDeletePalette(DWORD palette);

// ---- the properties dialog -----------------------------------------------------------------------
struct HostDialogControl {
    int id;                 // -1: no id of its own
    std::string className;  // "BUTTON", "STATIC", "EDIT"
    std::string text;       // UTF-8
    bool visible, enabled;
    DWORD style;
    RECT rect;  // in the dialog's client coordinates, pixels
};
struct HostDialogView {
    std::string caption;  // UTF-8
    RECT client;          // the dialog's client area, pixels
    std::vector<HostDialogControl> controls;  // in template order

    const HostDialogControl *control(int id) const;
};
// Looks at the open dialog and says which control to press (IDOK, 201, 202 ...);
// called again after a press that did not end the dialog.
using HostDialogChooser = std::function<int(const HostDialogView &view)>;

// qfPcxShowDlgFileData with a driver that shows the chooser every control of the
// open dialog and presses what it says (0: cancel). Returns the module's result.
// An empty chooser leaves the dialog to the user on Windows; natively the
// platform layer then cancels it at once.
INT_PTR HostShowDialog(const PcxModule &module, HGLOBAL fileData, BOOL enablePrevious,
                       BOOL enableNext, const HostDialogChooser &chooser);
// True when this process can create a window, which the dialog needs: on Windows not
// without a window station or desktop (under Wine, without a display); natively always,
// since the platform layer's dialogs are windows of its own.
bool HostWindowsAvailable();

// ---- texts ----------------------------------------------------------------------------------------
std::string HostUtf8FromAnsi(const char *text);  // Windows-1252 to UTF-8
std::string HostAnsiFromUtf8(const std::string &text);  // '?' for what 1252 lacks
