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
#include "host/system_errors.h"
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
// of the platform layer when inMemory, else (and always on Windows) a nameless temporary
// file (HostCreateNamelessFile). HFILE_ERROR with error set on failure.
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
// The size bytes of the file at path from offset on as a file of their own for the module, as
// HostOpenFilePart makes them, but never copied where that can be helped: natively a
// window of the platform layer reading them in place; on Windows, where the module needs
// a file of the system's, a nameless copy of at most what the PCX header found there can
// encode (HostPcxBytesAtMost), so that a page the table says is far longer than its image
// stores no more than the image (as a stream is copied).
HFILE HostOpenPageInPlace(const char *path, uint64_t offset, uint64_t size, std::string *error);
// The most a PCX file whose 128-byte header is given can hold that the module reads:
// the header, every line's planes run-length encoded at their worst (two bytes for each
// byte), and a palette of 256 colours at the end; never beyond the 2 GB the module's
// positions address.
uint64_t HostPcxBytesAtMost(const uint8_t *header);
// The most a file handed to the module can be: its positions are 32-bit LONGs.
constexpr uint64_t hostLargestFile = 0x7FFFFFFF;
// Copies the whole of from (a file the module wrote) to the current position of to;
// *size is the number of bytes.
bool HostAppendFile(HFILE from, HFILE to, uint64_t *size, std::string *error);
// The path as the module's display expects it: absolute, drive prefix, backslashes
// (natively "Z:\home\…" as Wine shows Linux paths).
std::string HostDisplayPath(const char *path);

// ---- temporary files: the one maker, for the host and the tool ---------------------------
// The directory of temporary files: TMPDIR, else /tmp (on Windows the system's), ending
// in its separator.
std::string HostTemporaryDirectory();
// Twelve letters and digits, about 71 bits, from the system's random source; without one
// (natively: PlatformRandomBytes fails) from the process, the clock and a count, so that
// every name still differs.
std::string HostRandomText();
// A scratch file for reading and writing in the temporary directory that has no name
// once open (O_TMPFILE, else a random name removed at once; on Windows deleted on its
// last close): nothing is left behind, however the process ends. HFILE_ERROR with
// error "cannot create a temporary file: REASON". *reopen (when given): a path that opens
// it again while it is open (natively /proc/self/fd/N; on Windows the name it goes by
// until its last handle closes, opened sharing reading, writing and deletion).
HFILE HostCreateNamelessFile(std::string *error, std::string *reopen = nullptr);
// A new file (HostCreateNewFile, permission bits mode) under the name nameFor makes of a
// random text; names already taken are passed over, up to a hundred. *name: the one
// made, for its owner to rename into place. HFILE_ERROR with error "cannot create the
// file: REASON", also when nameFor gives an empty name (no name fits beside the path).
HFILE HostCreateFileBeside(const std::function<std::string(const std::string &random)> &nameFor,
                           int mode, std::string *name, std::string *error);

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
