// Devmode sizes, the eighteen state bytes, raw private members and the
// pointer slots of the settings block.
//
// The state bytes (settings 705-722, devmode offsets 1218-1235) record how
// and where the settings were made and travel with the devmode. Each has a
// "context" form, on the live block, and a "devmode" form, on any devmode of
// this driver's layout, which the devmode import uses to keep them across
// the copy of an incoming private part.
//
// Devmode forms take outside input: they act only on a devmode whose public
// part is this driver's (dmSize 220) and whose declared private part holds
// the byte or word; otherwise a getter answers 0 and a setter does nothing.
// They trust the caller that the buffer holds dmSize + dmDriverExtra bytes.
//
// Thread safety: context forms belong to the context's thread; devmode forms
// touch only the devmode given.
#ifndef COMMON_DEVMODE_DEVMODE_STATE_H_
#define COMMON_DEVMODE_DEVMODE_STATE_H_

#include <cstddef>
#include <cstdint>

#include "common/dsc/desc_records.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "platform/base/win_types.h"

// --- Sizes and areas ------------------------------------------------------

size_t StgGetPublicDevmodeSize();   // kStgPublicDevmodeSize
size_t StgGetPrivateDevmodeSize();  // kStgPrivateDevmodeSize
size_t StgGetDevmodeSize();         // kStgDevmodeSize
size_t StgGetArea2Size();           // kStgArea2Size
size_t StgGetArea3Size();           // kStgArea3Size
size_t StgGetSettingsBlockSize();   // kStgSettingsBlockSize

// The live block and its parts; null when the context or its block is
// missing. The parts sit at the constant bases (private part at 220, area 2
// at 1236, area 3 at 6500), never where the block's own header says.
StgSettingsBlock* StgGetSettingsBlock(const StgContext* ctx);
BYTE* StgGetPrivateArea(const StgContext* ctx);
BYTE* StgGetArea2(const StgContext* ctx);
BYTE* StgGetArea3(const StgContext* ctx);

// --- State bytes ----------------------------------------------------------

inline constexpr uint32_t kStgFirstStateId = kStgIdVistrelInstalled;
inline constexpr uint32_t kStgLastStateId = kStgIdBidiFunc;
inline constexpr size_t kStgFirstStateOffset = 1218;
// Devmode offset of a state byte; 0 for an ID outside 705-722.
size_t StgStateByteOffset(uint32_t id);

// Generic forms by setting ID (705-722; any other ID: get 0, set nothing).
BYTE StgGetStateByte(const StgContext* ctx, uint32_t id);
void StgSetStateByte(StgContext* ctx, uint32_t id, BYTE value);
BYTE StgDmGetStateByte(const DEVMODEW* dm, uint32_t id);
void StgDmSetStateByte(DEVMODEW* dm, uint32_t id, BYTE value);

// The named accessors. Context setters exist for every byte; context getters
// and devmode forms for the bytes the other units read.
#define STG_STATE_CTX_SET(name, id) \
  inline void name(StgContext* ctx, BYTE v) { StgSetStateByte(ctx, id, v); }
#define STG_STATE_CTX_GET(name, id) \
  inline BYTE name(const StgContext* ctx) { return StgGetStateByte(ctx, id); }
#define STG_STATE_DM(set_name, get_name, id)                                   \
  inline void set_name(DEVMODEW* dm, BYTE v) { StgDmSetStateByte(dm, id, v); } \
  inline BYTE get_name(const DEVMODEW* dm) { return StgDmGetStateByte(dm, id); }

STG_STATE_CTX_SET(StgSetVistrelInstalledFlag, kStgIdVistrelInstalled)  // companion tool of kind 8
STG_STATE_CTX_SET(StgSetStateFlag706, kStgIdCallSrc)                   // 0 application, 1 sheet
STG_STATE_CTX_GET(StgGetStateFlag706, kStgIdCallSrc)
STG_STATE_DM(StgDmSetStateFlag706, StgDmGetStateFlag706, kStgIdCallSrc)
STG_STATE_CTX_SET(StgSetCallerMode, kStgIdOSKind)  // OS kind: 2 for Windows 2000 or later
STG_STATE_CTX_GET(StgGetCallerMode, kStgIdOSKind)
STG_STATE_DM(StgDmSetCallerMode, StgDmGetCallerMode, kStgIdOSKind)
STG_STATE_CTX_SET(StgSetStateFlag708, kStgIdBatchInst)  // batch install
STG_STATE_DM(StgDmSetStateFlag708, StgDmGetStateFlag708, kStgIdBatchInst)
STG_STATE_CTX_SET(StgSetStateFlag709, kStgIdJotwell)
STG_STATE_DM(StgDmSetStateFlag709, StgDmGetStateFlag709, kStgIdJotwell)
STG_STATE_CTX_SET(StgSetBidiActive, kStgIdBiDirect)  // 1 while auto-configuration runs
STG_STATE_DM(StgDmSetBidiActive, StgDmGetBidiActive, kStgIdBiDirect)
STG_STATE_CTX_SET(StgSetStateFlag711, kStgIdNoPermission)  // sheets opened without permission
STG_STATE_DM(StgDmSetStateFlag711, StgDmGetStateFlag711, kStgIdNoPermission)
STG_STATE_CTX_SET(StgSetUiModeChangeFlag, kStgIdPresentUIMode)  // 0 tab, 1 preset
STG_STATE_CTX_SET(StgSetBidiSupportFlag, kStgIdBidiSupport)
STG_STATE_CTX_SET(StgSetRemotePrinterFlag, kStgIdServerClientMode)  // 0 server, 1 client
STG_STATE_CTX_GET(StgGetRemotePrinterFlag, kStgIdServerClientMode)
STG_STATE_DM(StgDmSetRemotePrinterFlag, StgDmGetRemotePrinterFlag, kStgIdServerClientMode)
STG_STATE_CTX_SET(StgSetUserCodeLogFlag, kStgIdUserCodeFIX)
STG_STATE_CTX_SET(StgSetUserCodeGetFlag, kStgIdUserCodeGet)
STG_STATE_CTX_SET(StgSetFolvaneInstalledFlag, kStgIdFolvaneInstalled)  // companion tool of kind 2
STG_STATE_CTX_SET(StgSetStateFlag718, kStgIdPropertyType)              // 0 document, 1 printer
STG_STATE_DM(StgDmSetStateFlag718, StgDmGetStateFlag718, kStgIdPropertyType)
STG_STATE_CTX_SET(StgSetUserCodeDllFlag, kStgIdUserCodeDLL)
STG_STATE_CTX_SET(StgSetTerminalServerFlag, kStgIdTSE)
STG_STATE_CTX_GET(StgGetTerminalServerFlag, kStgIdTSE)
STG_STATE_DM(StgDmSetTerminalServerFlag, StgDmGetTerminalServerFlag, kStgIdTSE)
STG_STATE_CTX_SET(StgSetAdminFlag, kStgIdAdmin)
STG_STATE_CTX_GET(StgGetAdminFlag, kStgIdAdmin)
STG_STATE_DM(StgDmSetAdminFlag, StgDmGetAdminFlag, kStgIdAdmin)
STG_STATE_CTX_SET(StgSetBidiConfiguredFlag, kStgIdBidiFunc)  // bidirectional function bits
STG_STATE_CTX_GET(StgGetBidiConfiguredFlag, kStgIdBidiFunc)
STG_STATE_DM(StgDmSetBidiConfiguredFlag, StgDmGetBidiConfiguredFlag, kStgIdBidiFunc)

#undef STG_STATE_CTX_SET
#undef STG_STATE_CTX_GET
#undef STG_STATE_DM

// --- Raw private members on a devmode ---------------------------------------

inline constexpr size_t kStgDmFrontFuncOffset = 852;       // tdmFrontFunc, u32
inline constexpr size_t kStgDmQualityFuncOffset = 576;     // settings 153-168, u16
inline constexpr size_t kStgDmHidden2FuncOffset = 896;     // settings 447-478, u32
inline constexpr size_t kStgDmLockPrnMethodOffset = 1178;  // tdmLockPrnMethod, u8
inline constexpr size_t kStgDmSupportFunc2Offset = 1020;   // notification word, u32
inline constexpr uint32_t kStgJobCompleteNotifyBit = 0x1;  // tdmSupportFunc2SelectJobComplete
inline constexpr uint32_t kStgJobErrorNotifyBit = 0x2;     // tdmSupportFunc2SelectJobErr

void StgDmSetFrontFunc(DEVMODEW* dm, uint32_t value);
uint32_t StgDmGetFrontFunc(const DEVMODEW* dm);
void StgDmSetQualityFuncBits(DEVMODEW* dm, uint16_t bits);
uint16_t StgDmGetQualityFuncBits(const DEVMODEW* dm);
// All 32 bits: bits 16-31 are settings 463-478.
void StgDmSetHidden2FuncBits(DEVMODEW* dm, uint32_t bits);
uint32_t StgDmGetHidden2FuncBits(const DEVMODEW* dm);
void StgDmSetLockPrnMethod(DEVMODEW* dm, BYTE value);
BYTE StgDmGetLockPrnMethod(const DEVMODEW* dm);
// Set (on != FALSE) or clear one bit of the notification word.
void StgDmSetJobCompleteNotify(DEVMODEW* dm, BOOL on);
void StgDmSetJobErrorNotify(DEVMODEW* dm, BOOL on);
uint32_t StgDmGetSupportFunc2Bits(const DEVMODEW* dm);

// Private header getters.
uint32_t StgDmGetModelId(const DEVMODEW* dm);
uint32_t StgDmGetPrivateSize(const DEVMODEW* dm);
uint32_t StgDmGetDriverVersion(const DEVMODEW* dm);
BYTE StgDmGetMachineId(const DEVMODEW* dm);
BYTE StgDmGetDriverType(const DEVMODEW* dm);

// --- Pointer slots --------------------------------------------------------

// The 8 bytes of the slot of 10007, 10009 or 10011; every other ID gives the
// slot of 10005. Null for a null block. The slots sit at the fixed block
// offset 1584 (kStgPointerSlotOffset) whatever the block's alignment; read
// and write them with StgGetBlockPointer / StgSetBlockPointer.
BYTE* StgGetPointerSettingSlot(StgSettingsBlock* block, uint32_t id);

// --- Glue -------------------------------------------------------------------

// 10274 `tdmOther` = the model text of 242 `tdmDriverType`, written as text
// (bounded to the member). FALSE when the context has no block or the row of
// 10274 is not a text member.
BOOL StgSetOtherText(StgContext* ctx);
// Nothing when 176 `tdmUseUserMacro` is non-zero; else 178 `tdmBalanceMacro`
// = 17 for a resolution of 200, 300, 400 or 600 dpi, 18 otherwise.
void StgUpdateBalanceMacro(uint32_t resolution, StgContext* ctx);
// 994 `wdmChapterMax` and 995 `wdmChapterTrayMax` = the integers in the
// printer's section of the private INI, each under its row's INI key (the
// member name when the row has none), default 0. A negative number reads as
// 0: the chapter array is sized from the first. Both are written either way;
// FALSE when the context has no block or the private INI path is not a drive
// path (then both become 0).
BOOL StgLoadChapterLimits(StgContext* ctx);
// Asks the setting groups to load their printer-wide data once: group event
// 12 with a DWORD record holding 1, which the answering handler replaces by
// its answer. Returns the record (1 when no handler answers; 0 without a
// context or work record).
DWORD StgLoadGroupDataOnce(StgContext* ctx);

// Description nodes by key. The first node with that description key; null
// for key 0, without an image or when there is none.
const DscNode* StgFindNodeByItemKey(const StgContext* ctx, uint32_t key);
// 1 when that node is disabled as a whole by its constraint program; 0 for
// key 0 or no node.
int StgIsNodeDisabled(StgContext* ctx, uint32_t key);
// The option after `option` in the list of a list-kind node (kind byte 1 or
// 2); null at the end, for other kinds, or for a null node or option. Image
// records may be unaligned: both are read by copy.
const DscOption* StgNextListOption(const DscNode* node, const DscOption* option);

// The value of a custom-function setting 1462-1493; 0 for any other ID.
uint64_t StgGetCustomFuncValue(const StgContext* ctx, uint32_t id);
// Constant operations for table slots that need one.
int StgReturnZero();
int StgReturnOne();

#endif  // COMMON_DEVMODE_DEVMODE_STATE_H_
