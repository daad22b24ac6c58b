// The logged user code of a printer: from the print server's printer data
// or from the preferences INI (common/env/user_code.h).
//
// Thread safety: a context belongs to one thread.
#ifndef UI64_SETUP_INST_USER_CODE_H_
#define UI64_SETUP_INST_USER_CODE_H_

#include "platform/base/win_types.h"

struct StgContext;

// Printer-data values a print server writes (binary): "ServerUse" and
// "UserCodeUse" one byte each, "UserCode" the code in at most 9 ANSI bytes.
inline constexpr WCHAR kInstServerUseValue[] = u"ServerUse";
inline constexpr WCHAR kInstUserCodeUseValue[] = u"UserCodeUse";
inline constexpr WCHAR kInstUserCodeValue[] = u"UserCode";

// 0 for a server's printer seen through a connection (nothing is read).
// With a non-zero "ServerUse": tdmLogCodeUse and tdmLogCode from the
// values above (one of another type or size counts as 0 or empty; the code
// is terminated inside its 9 bytes), and 1. Otherwise the preferences
// INI's answer.
BOOL InstReadServerUserCode(StgContext* ctx);

// The user-code provider library (registered under HKLM
// "Software\HALVO\hlvucode\Providers") and the setup's reconciliation of
// the preferences INI with the settings are switched off in this driver:
// both entries answer 0 at once and read or change nothing, whatever the
// registry names. InstApplyUserCodeSource is where the property sheets,
// the merges and the setup would take the provider's code;
// InstSaveUserCodeIni where the shell's commit would write the INI keys.
BOOL InstApplyUserCodeSource(StgContext* ctx);
BOOL InstSaveUserCodeIni(StgContext* ctx);

#endif  // UI64_SETUP_INST_USER_CODE_H_
