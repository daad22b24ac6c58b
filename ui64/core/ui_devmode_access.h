// Getters of single members of a devmode laid out as the settings block's
// devmode part (public part of 220 bytes, private part behind it), for the
// pages and feature dialogs that hold a devmode rather than a context.
//
// Every getter takes the size of the buffer it reads: a devmode too short
// for the member, or one that is not this driver's layout (private
// members), answers 0 (null) and nothing past the buffer is read.
#ifndef UI64_CORE_UI_DEVMODE_ACCESS_H_
#define UI64_CORE_UI_DEVMODE_ACCESS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

// Bits of the machine-type byte.
inline constexpr BYTE kUiMachineTypeColor = 0x01;  // tdmMachineTypeColor
inline constexpr BYTE kUiMachineTypeFeed = 0x02;   // tdmMachineTypeFeed
// Bits 2-7: tdmMachineType2 to tdmMachineType7.
inline constexpr BYTE UiMachineTypeBit(int n) { return static_cast<BYTE>(1u << n); }

// The private part (devmode + 220); null unless the devmode has this
// driver's private layout.
const BYTE* DlgGetPrivateDevmode(const DEVMODEW* devmode, size_t size);
// The byte holding the machine-type bits (settings 234-241).
BYTE DlgGetMachineTypeBits(const DEVMODEW* devmode, size_t size);
// tdmNUPPOSTKind (setting 91).
BYTE DlgGetNupPostKind(const DEVMODEW* devmode, size_t size);
// dmColor, a public member: read from any devmode whose buffer and dmSize
// hold it.
int16_t DlgGetDevmodeColor(const DEVMODEW* devmode, size_t size);

#endif  // UI64_CORE_UI_DEVMODE_ACCESS_H_
