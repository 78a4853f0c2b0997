// The Win32 subset that the module uses, declared for POSIX.
// Names, argument orders and results follow the Win32 calls; every handle is
// a 32-bit id so that it fits the 32-bit fields of the host's fixed blocks.
// Implemented by libq32platform (platform/posix/*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
// Unmangled C names with default visibility, so these calls stay exported even from a library
// built with hidden visibility. C linkage also rules out overloading them.
#define Q32_PLATFORM_API extern "C" __attribute__((visibility("default")))
#else
#define Q32_PLATFORM_API extern "C"
#endif

// Calling conventions mean nothing on this platform.
#define WINAPI
#define CALLBACK
#define APIENTRY

// ---- basic types -----------------------------------------------------------
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
// Fixed at 32 bits rather than long, which is 64 bits wide on most 64-bit POSIX systems. RECT,
// POINT and _llseek depend on this width.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int16_t SHORT;
typedef uint16_t WORD;
typedef uint8_t BYTE;
// Plain char may be signed, so cast to BYTE before comparing with codes above 0x7F, as CharLowerA
// does.
typedef char CHAR;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef const char *LPCCH;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
// Message parameters are pointer-wide, unlike handles, so a pointer passed through WPARAM or
// LPARAM keeps all its bits.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- handles: 32-bit ids, 0 is none ------------------------------------------
typedef uint32_t HANDLE;
// The 32-bit handle types are one and the same type to the compiler: passing an HDC where an HWND
// belongs compiles without a warning.
typedef uint32_t HGLOBAL;
typedef uint32_t HINSTANCE;
typedef uint32_t HMODULE;
typedef uint32_t HWND;
typedef uint32_t HDC;
typedef uint32_t HGDIOBJ;
typedef uint32_t HPALETTE;
typedef int HFILE;  // a POSIX file descriptor, or a memory file of the layer

// Test for failure against this value, not against 0: descriptor 0 is a valid POSIX file.
#define HFILE_ERROR ((HFILE)-1)

// ---- process attach reasons --------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// ---- global memory -------------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// The result is an id even with GMEM_FIXED, where Win32 code may treat it as a pointer. Take the
// address from GlobalLock.
Q32_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Size comes before flags here, the reverse of GlobalAlloc. Both are integers, so swapped
// arguments still compile.
Q32_PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
Q32_PLATFORM_API LPVOID GlobalLock(HGLOBAL mem);
Q32_PLATFORM_API BOOL GlobalUnlock(HGLOBAL mem);
Q32_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem);  // 0 on success, mem on failure
Q32_PLATFORM_API SIZE_T GlobalSize(HGLOBAL mem);

// ---- byte-level file access on host handles ---------------------------------------
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// The result is unsigned, so a failure has to be compared with (UINT)-1; a test for less than zero
// never holds.
Q32_PLATFORM_API UINT _lread(HFILE file, LPVOID buffer, UINT bytes);  // bytes read, or (UINT)-1
Q32_PLATFORM_API UINT _lwrite(HFILE file, LPCCH buffer, UINT bytes);  // bytes written, or (UINT)-1
Q32_PLATFORM_API LONG _llseek(HFILE file, LONG offset, int origin);   // new position, or -1

// ---- text ---------------------------------------------------------------------------
Q32_PLATFORM_API LPSTR lstrcpyA(LPSTR dest, LPCSTR src);
// The limit includes the NUL: with max 4, "abcdef" becomes "abc". With max 0 or less, dest is
// returned unchanged.
Q32_PLATFORM_API LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int max);
// No size is passed, so dest must already have room for both texts and one NUL.
Q32_PLATFORM_API LPSTR lstrcatA(LPSTR dest, LPCSTR src);
Q32_PLATFORM_API int lstrlenA(LPCSTR text);
// Also takes a single character in place of a pointer: (LPSTR)0x41 returns (LPSTR)0x61. A real
// text must be writable.
Q32_PLATFORM_API LPSTR CharLowerA(LPSTR text);  // Windows-1252 letters, in place
// The formats the module uses: %d %i %u %lu %ld %x %X %s %c %%, with flags '-' '0', a width.
Q32_PLATFORM_API int wsprintfA(LPSTR out, LPCSTR format, ...);

// ---- initialisation file (win.ini) ---------------------------------------------------------
Q32_PLATFORM_API UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
Q32_PLATFORM_API DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue,
                                         LPSTR out, DWORD size);

// ---- resources ------------------------------------------------------------------------------
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
// True when nothing is set above the low 16 bits: 104 passes, 0x10000 does not. A null pointer
// passes too.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
Q32_PLATFORM_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int size);

// ---- graphics ---------------------------------------------------------------------------------
#define HORZRES 8
#define VERTRES 10

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // First element of a longer array. A palette of n entries needs sizeof(LOGPALETTE) + (n - 1) *
    // sizeof(PALETTEENTRY) bytes: for 256 entries, 8 + 255 * 4 = 1028.
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;

Q32_PLATFORM_API HDC GetDC(HWND window);
Q32_PLATFORM_API int ReleaseDC(HWND window, HDC dc);
Q32_PLATFORM_API int GetDeviceCaps(HDC dc, int index);
Q32_PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE *palette);
Q32_PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries);
Q32_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);

// ---- windows and dialogs -------------------------------------------------------------------------
typedef struct tagRECT {
    // Right and bottom lie just outside the rectangle, so left 10 and right 110 give a width of
    // 100.
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef INT_PTR(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The high word is widened to an unsigned DWORD before the shift, so 0x8000 and above cannot run
// into a sign bit. MAKEWPARAM(201, 1) gives 0x000100C9.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | ((DWORD)((WORD)(h))) << 16))

#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define IDOK 1
#define IDCANCEL 2
#define SW_HIDE 0
#define SW_SHOW 5
#define BN_CLICKED 0

// window and dialog styles
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
// Two bits, one of them WS_BORDER, so a test for a caption must compare the whole mask.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
// control styles
#define BS_PUSHBUTTON 0x0L
// Button kinds are values, not separate flags: BS_GROUPBOX (7) also contains this bit, so mask out
// the kind and compare it.
#define BS_DEFPUSHBUTTON 0x1L
#define BS_GROUPBOX 0x7L
#define SS_LEFT 0x0L
// The low style bits depend on the window's class: 0x80 is also ES_AUTOHSCROLL on an edit control
// and DS_MODALFRAME on a dialog.
#define SS_NOPREFIX 0x80L
#define ES_LEFT 0x0L
#define ES_AUTOHSCROLL 0x80L
#define ES_READONLY 0x800L

// A numeric template id travels in templateName through MAKEINTRESOURCEA.
Q32_PLATFORM_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                                         DLGPROC procedure, LPARAM initParam);
Q32_PLATFORM_API BOOL EndDialog(HWND dialog, INT_PTR result);
Q32_PLATFORM_API HWND GetDlgItem(HWND dialog, int id);
Q32_PLATFORM_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
Q32_PLATFORM_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int size);
Q32_PLATFORM_API int GetWindowTextA(HWND window, LPSTR out, int size);
Q32_PLATFORM_API BOOL GetWindowRect(HWND window, RECT *rect);
Q32_PLATFORM_API BOOL GetClientRect(HWND window, RECT *rect);
Q32_PLATFORM_API BOOL ScreenToClient(HWND window, POINT *point);
Q32_PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
Q32_PLATFORM_API BOOL ShowWindow(HWND window, int command);
Q32_PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
Q32_PLATFORM_API BOOL IsWindowVisible(HWND window);
Q32_PLATFORM_API BOOL IsWindowEnabled(HWND window);
Q32_PLATFORM_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
Q32_PLATFORM_API BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
