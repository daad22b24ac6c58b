// Win32-shaped base types, constants and records used by the driver.
//
// The driver is written against the Windows API; on this platform the
// stand-in layer in platform/ provides the same names and conventions.
// UTF-16 text is char16_t everywhere (wchar_t is 32-bit here).
#ifndef PLATFORM_BASE_WIN_TYPES_H_
#define PLATFORM_BASE_WIN_TYPES_H_

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using SIZE_T = size_t;
using LCID = uint32_t;
using CHAR = char;
using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using HRESULT = int32_t;
using LANGID = WORD;

using HANDLE = void*;
// The record types are only declared here, so HMODULE, HKEY and HDC are distinct pointer types and
// the compiler rejects one passed for another. The void* handles, such as HWND and HGLOBAL, get no
// such check.
struct ModuleRecord;  // platform-private, see module.cc
using HMODULE = ModuleRecord*;
using HINSTANCE = HMODULE;
using HGLOBAL = void*;
using HLOCAL = void*;
struct RegKeyRecord;  // platform-private, see registry.cc
using HKEY = RegKeyRecord*;
using HWND = void*;
struct DcRecord;  // platform-private, see the drawing layer
using HDC = DcRecord*;
using FARPROC = void (*)();

// BOOL is a 32-bit integer, not bool, so any non-zero value can stand for true: test against FALSE
// rather than for equality with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// All bits are set, so this is not null and a null check does not catch it. A reinterpret_cast
// cannot appear in a constant expression, hence const instead of constexpr.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(-1);
// The largest DWORD, so a computed timeout must be kept from reaching it by accident.
inline constexpr DWORD INFINITE = 0xffffffffu;
// Counts the terminator too, which leaves 259 characters for the path itself.
inline constexpr UINT MAX_PATH = 260;

// Error codes of every part of the platform layer, with their Windows
// values, in one place so that any header or caller can name any of them.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD NO_ERROR = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
// The allocators of this layer report this code when memory runs out, not ERROR_OUTOFMEMORY, so a
// caller that checks only for the latter misses them.
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
// AllocLow32 sets this where low placement is unavailable, so a caller can tell that apart from
// running out of low pages.
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_BAD_PATHNAME = 161;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_INVALID_FLAGS = 1004;
inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_NO_TOKEN = 1008;
inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_CANTREAD = 1012;
inline constexpr DWORD ERROR_CANTWRITE = 1013;
inline constexpr DWORD ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;
inline constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
inline constexpr DWORD ERROR_OLD_WIN_VERSION = 1150;
inline constexpr DWORD ERROR_USER_MAPPED_FILE = 1224;
inline constexpr DWORD ERROR_UNKNOWN_REVISION = 1305;
inline constexpr DWORD ERROR_INVALID_OWNER = 1307;
inline constexpr DWORD ERROR_NO_IMPERSONATION_TOKEN = 1309;
inline constexpr DWORD ERROR_INVALID_ACL = 1336;
inline constexpr DWORD ERROR_INVALID_SID = 1337;
inline constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;
inline constexpr DWORD ERROR_ALLOTTED_SPACE_EXCEEDED = 1344;
inline constexpr DWORD ERROR_GENERIC_NOT_MAPPED = 1360;
inline constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
inline constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
inline constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;
inline constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
inline constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;

// Status codes of the kernel-mode calls.
using NTSTATUS = LONG;
// NTSTATUS is signed and shares no numbering with the DWORD error codes above, so a value of one
// kind must not be compared with a constant of the other.
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
// The cast keeps the bit pattern and so sets the sign: 0xC000000D becomes -1073741811, and a test
// for a value below zero sees the failure.
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);

// Time records.
struct FILETIME {
  // Low and high halves of one 64-bit count. Widen the high half to 64 bits before shifting it by
  // 32, or the shift is undefined. The record is only 4-byte aligned, so do not read it through a
  // ULONGLONG pointer.
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

// Eight WORDs without padding. The weekday sits between month and day, so a positional initializer
// gives the day of the month fourth, not third.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// LONG is 32 bits, while long is 64 on 64-bit Linux. With long this record would take 16 bytes
// instead of 8 and move every DEVMODEW member after the union.
struct POINTL {
  LONG x;
  LONG y;
};

// Holds edges, not an origin and a size: the width is right - left and the height bottom - top.
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SIZEL {
  LONG cx;
  LONG cy;
};

// Both views share the same eight bytes. LowPart comes first because the platform is
// little-endian: a QuadPart of 0x100000002 reads as HighPart 1 and LowPart 2. HighPart is signed
// since it carries the sign of the whole value.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);
using PLARGE_INTEGER = LARGE_INTEGER*;

// The public devmode, 220 bytes with the standard field offsets.
inline constexpr int CCHDEVICENAME = 32;
// Both name lengths count WCHARs, so each array takes 64 bytes; a name that is to stay terminated
// has at most 31 units.
inline constexpr int CCHFORMNAME = 32;

// The layout is a binary contract: members may not be reordered, resized or inserted, and the
// assertions below pin the offsets. The natural alignment of the members already gives the wanted
// offsets, so no packing directive is needed.
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  // Bytes of driver-private data that follow the public part. A full copy therefore takes dmSize +
  // dmDriverExtra bytes, not sizeof(DEVMODEW).
  WORD dmDriverExtra;
  // DM_ bits that tell which members hold a value; a member whose bit is clear should not be
  // relied on.
  DWORD dmFields;
  // Printer and display settings overlay each other in 16 bytes: eight SHORTs, or a POINTL and two
  // DWORDs. Writing dmPosition overwrites dmOrientation through dmPaperWidth.
  union {
    struct {
      SHORT dmOrientation;
      SHORT dmPaperSize;
      SHORT dmPaperLength;
      SHORT dmPaperWidth;
      SHORT dmScale;
      SHORT dmCopies;
      SHORT dmDefaultSource;
      SHORT dmPrintQuality;
    };
    struct {
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  // One DWORD with two meanings; DM_DISPLAYFLAGS or DM_NUP in dmFields tells which one applies.
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);
// The device name comes first: 32 units of 2 bytes.
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
// The last of eight SHORTs from 76: 76 + 7 * 2 = 90, so the union ends at 92, where dmColor
// starts.
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
// 102 + 64 for the form name. This WORD ends at 168, a multiple of four, so the DWORDs after it
// need no padding.
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
// Three DWORDs after 168.
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;

// Goes into dmSpecVersion and names the layout revision, not the driver's own version, which has
// dmDriverVersion.
inline constexpr WORD DM_SPECVERSION = 0x0401;

// dmFields bits.
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
// Each bit stands for one member, so they combine with |: orientation and copies together are
// 0x101.
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_SCALE = 0x00000010;
inline constexpr DWORD DM_POSITION = 0x00000020;
// dmNup shares its storage with dmDisplayFlags, so this bit and DM_DISPLAYFLAGS should not be set
// together.
inline constexpr DWORD DM_NUP = 0x00000040;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_TTOPTION = 0x00004000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr DWORD DM_FORMNAME = 0x00010000;
inline constexpr DWORD DM_LOGPIXELS = 0x00020000;
inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
inline constexpr DWORD DM_ICMMETHOD = 0x00800000;
inline constexpr DWORD DM_ICMINTENT = 0x01000000;
inline constexpr DWORD DM_MEDIATYPE = 0x02000000;
inline constexpr DWORD DM_DITHERTYPE = 0x04000000;

// Registry value types, shared by the registry and printer data.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
// Several terminated strings in a row, closed by one more terminator; code that stops at the first
// zero sees only the first string.
inline constexpr DWORD REG_MULTI_SZ = 7;

// Access rights used by the driver.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
// A bit of its own, not the union of the three above: masking a request for GENERIC_ALL with
// GENERIC_READ gives zero, so it has to be tested separately.
inline constexpr DWORD GENERIC_ALL = 0x10000000u;
inline constexpr DWORD MAXIMUM_ALLOWED = 0x02000000u;

// On a 64-bit build the pointer's alignment puts four bytes of padding after nLength and four at
// the end, 24 bytes in all; take the length from sizeof, not from a sum of the members.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// DllMain reasons.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
// Detach is the zero value, so a zeroed reason reads as process detach, not as attach.
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

// Marks a function a module exports (everything else is hidden).
#define TAVO_EXPORT extern "C" __attribute__((visibility("default")))
#define WINAPI

#endif  // PLATFORM_BASE_WIN_TYPES_H_
