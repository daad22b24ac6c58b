// Public devmode conversion: copying a devmode of any public size and
// version (the DEVMODEW of 188, 212 or 220 bytes, or another size, followed
// by a private part of any length) into a devmode whose size fields are set
// already, such as the scratch copy of this driver's own sizes that the
// devmode import merges from, or a caller's devmode that takes this
// driver's.
//
// A devmode is dmSize public bytes followed by dmDriverExtra private bytes;
// the target keeps its own dmSize, dmDriverExtra, dmDriverVersion and the
// dmSpecVersion of its own size. Both devmodes are outside input: each comes
// with the length of its real buffer, and a devmode whose dmSize is smaller
// than the header through dmFields (76 bytes), or whose dmSize plus
// dmDriverExtra exceeds its buffer, is refused before anything is copied.
// After a copy the target's dmDeviceName and dmFormName end inside their
// fields. Source and target may be the same buffer; other overlaps are not
// supported.
//
// Thread safety: touches only the buffers given.
#ifndef COMMON_DEVMODE_DEVMODE_CONVERT_H_
#define COMMON_DEVMODE_DEVMODE_CONVERT_H_

#include <cstddef>

#include "platform/base/win_types.h"

// The smallest public part taken: the header through dmFields.
inline constexpr size_t kStgMinPublicDevmodeSize = 76;

// dmSpecVersion values that the public sizes imply.
inline constexpr WORD kStgSpecVersion188 = 0x0320;
inline constexpr WORD kStgSpecVersion212 = 0x0400;
inline constexpr WORD kStgSpecVersion220 = 0x0401;

// The dmSpecVersion of a devmode by its public size: 188 -> 0x320,
// 212 -> 0x400, 220 -> 0x401, any other size its own dmSpecVersion. 0 for a
// null devmode, and in the sized form also for a buffer shorter than the
// size fields (72 bytes). The unsized form is for a devmode whose buffer the
// caller guarantees to hold at least those 72 bytes.
WORD StgDevmodeSpecVersion(const DEVMODEW* dm);
WORD StgDevmodeSpecVersion(const void* dm, size_t size);

// Copies `source` (`source_size` real bytes) into `target` (`target_size`
// real bytes): min(source dmSize, target dmSize) public bytes, then
// min(source dmDriverExtra, target dmDriverExtra) private bytes, each part
// located by its own devmode's dmSize. When exactly 1016 private bytes were
// copied the target's area offsets are rewritten (0, 1236, 6500 in its
// private header). Returns the number of bytes copied (public plus private).
// -1, with nothing copied, when a devmode is null, malformed as said above
// or of dmSpecVersion 0, or when the source is neither 220 bytes nor of spec
// version 0x320 (last error ERROR_INVALID_PARAMETER, ERROR_INVALID_DATA or
// ERROR_NOT_SUPPORTED).
int StgConvertDevmode(const DEVMODEW* source, size_t source_size, DEVMODEW* target,
                      size_t target_size);

// The copy used by the devmode import. A source of dmSpecVersion 0x320 goes
// through StgConvertDevmode. Any other source gives its public part as
// above; its private part is taken only when it is 1016 bytes long and its
// dmDriverVersion equals the target's, else the result is -1 with the
// public part copied and the target's private part untouched. Otherwise the
// result is that of StgConvertDevmode. A null or malformed devmode: -1,
// nothing copied.
int StgCopyDevmode(const DEVMODEW* source, size_t source_size, DEVMODEW* target,
                   size_t target_size);

// True when `size` bytes at dm hold a devmode whose public part can be read:
// dmSize at least the smallest public size and dmSize + dmDriverExtra inside
// the buffer. A devmode that fails this gives a copy nothing.
bool StgIsDevmodeReadable(const DEVMODEW* dm, size_t size);

#endif  // COMMON_DEVMODE_DEVMODE_CONVERT_H_
