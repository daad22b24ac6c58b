/*
 * Matches a job's devmode to one of the printer's forms and writes the form found back into that
 * devmode. UiDevQueryPrint does this inside the printer bracket, once the bracket has reported a
 * merge. The forms are listed afresh for each match and searched by size, paper code or name,
 * whichever the devmode sets first in that order. The outcome of the match is only recorded; the
 * answer to the caller depends on the bracket and the merge.
 */
#include "ui64/entry/ui_job_check.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/wstr.h"
#include "ui64/setup/ui_bracket.h"
#include "ui64/core/ui_call_record.h"

namespace {

// The devmode fields the check writes end with dmFormName.
constexpr size_t kFormFieldsEnd = offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName);
// dmPaperSize, dmPaperWidth and dmPaperLength are 16-bit.
constexpr LONG kMaxShort = 32767;
// Leaves the last element for the terminator.
constexpr size_t kFormNameChars = CCHFORMNAME - 1;

// Whether the form's sizes, in tenths of a millimetre, fit the devmode.
bool FitsDevmode(const FORM_INFO_1W& form) {
  // Form sizes are in thousandths of a millimetre, so 210000 divides to 2100; the largest value
  // that fits is 3276799.
  return form.Size.cx >= 0 && form.Size.cy >= 0 && form.Size.cx / 100 <= kMaxShort &&
         form.Size.cy / 100 <= kMaxShort;
}

// Widened to 64 bits because the difference of two LONG values can overflow.
bool Near(LONG a, LONG b) {
  return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) <= kUiFormTolerance;
}

// The form's name equals the devmode's, which need not be terminated.
bool SameName(const FORM_INFO_1W& form, const DEVMODEW& devmode) {
  if (form.pName == nullptr) return false;
  const size_t len = WStrNLen(devmode.dmFormName, CCHFORMNAME);
  // Looking one character past len tells a longer name apart: for "A4" the limit is 3, so "A4
  // Small" gives 3 and is refused.
  return WStrNLen(form.pName, len + 1) == len &&
         std::memcmp(form.pName, devmode.dmFormName, len * sizeof(WCHAR)) == 0;
}

// Copies at most 31 characters of `name` and zero-fills the rest.
void CopyFormName(WCHAR (&to)[CCHFORMNAME], LPCWSTR name) {
  std::memset(to, 0, sizeof to);
  if (name != nullptr) std::memcpy(to, name, WStrNLen(name, kFormNameChars) * sizeof(WCHAR));
}

// The index of the form `devmode` names, or -1.
long FindForm(const FORM_INFO_1W* forms, DWORD count, const DEVMODEW& devmode, UiFormMatch* match,
              bool* custom) {
  // Paper codes above 32767 cannot be written back.
  const DWORD usable = count < static_cast<DWORD>(kMaxShort) ? count : kMaxShort;
  const DWORD fields = devmode.dmFields;
  // Once both dimensions are set and positive, they decide alone: paper code and name are not
  // consulted, even when no form is near.
  if ((fields & DM_PAPERLENGTH) != 0 && (fields & DM_PAPERWIDTH) != 0 && devmode.dmPaperWidth > 0 &&
      devmode.dmPaperLength > 0) {
    // Converts to form units: 2970 becomes 297000. The largest product, 3276700, fits a LONG.
    const LONG width = LONG{devmode.dmPaperWidth} * 100;
    const LONG length = LONG{devmode.dmPaperLength} * 100;
    // The first form within the tolerance wins, not the nearest one.
    for (DWORD i = 0; i < usable; ++i)
      if (FitsDevmode(forms[i]) && Near(forms[i].Size.cx, width) && Near(forms[i].Size.cy, length))
        return static_cast<long>(i);
    *custom = true;
    // Hands back the requested size under an empty name; the devmode itself stays unchanged.
    match->form = FORM_INFO_1W{};
    match->form.Size = {width, length};
    match->form.ImageableArea = {0, 0, width, length};
    std::memset(match->name, 0, sizeof match->name);
    match->form.pName = match->name;
    return -1;
  }
  if ((fields & DM_PAPERSIZE) != 0) {
    const long code = devmode.dmPaperSize;
    // The paper code is a 1-based position in the list, so code 9 reads forms[8]. Testing for at
    // least 1 first keeps negative codes out of the unsigned comparison.
    if (code >= 1 && static_cast<DWORD>(code) <= usable && FitsDevmode(forms[code - 1]))
      return code - 1;
    return -1;
  }
  if ((fields & DM_FORMNAME) != 0) {
    // The first form of that name settles the search, even when its size does not fit.
    for (DWORD i = 0; i < usable; ++i)
      if (SameName(forms[i], devmode)) return FitsDevmode(forms[i]) ? static_cast<long>(i) : -1;
  }
  return -1;
}

}  // namespace

FORM_INFO_1W* UiEnumForms(HANDLE printer, DWORD* count) {
  if (count != nullptr) *count = 0;
  DWORD needed = 0;
  DWORD returned = 0;
  // Called without a buffer only to learn the size needed.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
  if (needed < sizeof(FORM_INFO_1W)) return nullptr;
  auto* forms = static_cast<FORM_INFO_1W*>(StgAllocZero(needed));
  if (forms == nullptr) return nullptr;
  // The list can grow between the two calls, in which case this one fails. The bound on the
  // returned count keeps later indexing inside the allocation, which the caller releases with
  // StgFreeMem.
  if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(forms), needed, &needed, &returned) ||
      returned == 0 || returned > needed / sizeof(FORM_INFO_1W)) {
    StgFreeMem(forms);
    return nullptr;
  }
  if (count != nullptr) *count = returned;
  return forms;
}

int UiFindFormForDevmode(HANDLE printer, DEVMODEW* devmode, UiFormMatch* match) {
  // A devmode that ends before dmFormName does is neither read further nor written.
  if (devmode == nullptr || match == nullptr || devmode->dmSize < kFormFieldsEnd)
    return kUiFormNone;
  DWORD count = 0;
  FORM_INFO_1W* forms = UiEnumForms(printer, &count);
  if (forms == nullptr) return kUiFormNone;
  bool custom = false;
  const long index = FindForm(forms, count, *devmode, match, &custom);
  int answer = custom ? kUiFormCustomSize : kUiFormNone;
  if (index >= 0) {
    const FORM_INFO_1W& form = forms[index];
    match->form = form;
    // The name is copied because form.pName belongs to the list freed below. The pointer then
    // refers into *match itself, so a plain copy of the structure would still point at the
    // original.
    CopyFormName(match->name, form.pName);
    match->form.pName = match->name;
    devmode->dmPaperWidth = static_cast<SHORT>(form.Size.cx / 100);
    devmode->dmPaperLength = static_cast<SHORT>(form.Size.cy / 100);
    // The index is at most 32766, so the 1-based code fits a SHORT.
    devmode->dmPaperSize = static_cast<SHORT>(index + 1);
    CopyFormName(devmode->dmFormName, form.pName);
    devmode->dmFields |= DM_FORMNAME;
    answer = kUiFormFound;
  }
  StgFreeMem(forms);
  return answer;
}

int UiMatchDevmodeToForm(DEVQUERYPRINT_INFO* info, const DEVMODEW*, StgContext*) {
  UiFormMatch match;
  // Changes the caller's devmode in place when a form is found.
  const int found = UiFindFormForDevmode(info->hPrinter, info->pDevMode, &match);
  UiNoteCall("UiFindFormForDevmode -> %d", found);
  return 1;
}

int UiCheckJobStub(DEVQUERYPRINT_INFO*, const DEVMODEW*, StgContext*) {
  UiNoteCall("UiCheckJobStub -> 1");
  return 1;
}

BOOL UiDevQueryPrint(DEVQUERYPRINT_INFO* info) {
  if (info == nullptr) return FALSE;
  // Without a devmode there is nothing to match, and the job is accepted.
  if (info->pDevMode == nullptr) return TRUE;
  const UiEntryRow* row = UiFindEntryRow(UiEntryPoint::kDevQueryPrint);
  // Starts at 0, so the callback answers FALSE unless the bracket sets it.
  DWORD merged = 0;
  UiBracketCall call{};
  call.printer = info->hPrinter;
  call.devmode = info->pDevMode;
  call.merge_answer = &merged;
  const LONG answer = UiRunPrinterBracket(*row, call, [&](StgContext* ctx) -> LONG {
    if (merged == 0) return FALSE;
    const auto* own = reinterpret_cast<const DEVMODEW*>(ctx->block->bytes);
    UiMatchDevmodeToForm(info, own, ctx);
    UiCheckJobStub(info, own, ctx);
    return TRUE;
  });
  // A nonzero answer other than TRUE becomes FALSE as well.
  return answer == TRUE ? TRUE : FALSE;
}
