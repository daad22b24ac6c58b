// An undo record of store writes, for a group of writes that must stand or
// fall together (a companion status set's commit).
//
// While an EnvStoreUndo is open on a thread, the store writers of this
// library note what each write is about to replace before they write: an
// INI key (EnvIniWriteString) with its text or its absence, a printer-data
// value (EnvSetPrinterDataTyped) with its type and bytes or its absence,
// and a whole file the caller names (EnvStoreUndoNoteFile), or that a
// writer replaces through a temporary (EnvStoreUndoNoteReplacedFile). A
// write that fails is remembered. Undo puts every noted place back as it
// was, newest first: a key or value that was absent is deleted, a file that
// was absent is deleted, so nothing is added that was not there before. A
// place that holds what was noted (its writes were refused) is left alone.
// Writes made while no record is open, and writes to other stores (the
// job-control library), are not noted.
//
// Thread safety: the record belongs to the thread that opened it; one at a
// time per thread (an inner one is refused: Open answers false).
#ifndef COMMON_ENV_STORE_UNDO_H_
#define COMMON_ENV_STORE_UNDO_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

class EnvStoreUndo {
 public:
  EnvStoreUndo();
  // Forgets what it noted (Undo was not asked for: the writes stand).
  ~EnvStoreUndo();
  EnvStoreUndo(const EnvStoreUndo&) = delete;
  EnvStoreUndo& operator=(const EnvStoreUndo&) = delete;

  // False when another record was already open on the thread (this one
  // then notes nothing).
  bool active() const { return active_; }
  // Whether a noted write failed since the record opened.
  bool failed() const { return failed_; }
  // Notes nothing more; what was noted can still be put back.
  void StopNoting();
  // Puts every noted place back, newest first, and closes the record. False
  // when a place could not be put back (each such place is also named on
  // the debug output and in not_put_back()); the last error is kept.
  bool Undo();
  // The places the last Undo could not put back, each once: the file of an
  // INI key or of a whole file, "printer data NAME" for a printer-data
  // value.
  const std::vector<std::u16string>& not_put_back() const { return not_put_back_; }
  // The value name when `place`, one of not_put_back(), names a
  // printer-data value; empty for a file.
  static std::u16string_view PrinterDataName(std::u16string_view place);

  struct Entry {
    enum class Kind { kIni, kPrinterData, kFile } kind = Kind::kIni;
    std::u16string file;     // INI or whole file
    std::u16string section;  // INI
    std::u16string name;     // INI key or printer-data value name
    HANDLE printer = nullptr;
    bool existed = false;
    bool known = true;        // what was there could be read
    DWORD type = 0;           // printer data
    std::vector<BYTE> bytes;  // printer data or whole file
    std::u16string text;      // INI value
  };

 private:
  friend void EnvStoreUndoNoteIni(LPCWSTR, LPCWSTR, LPCWSTR);
  friend void EnvStoreUndoNotePrinterData(HANDLE, LPCWSTR);
  friend void EnvStoreUndoNoteFile(LPCWSTR);
  friend void EnvStoreUndoNoteReplacedFile(LPCWSTR, LPCWSTR);
  friend void EnvStoreUndoNoteResult(BOOL);
  bool active_ = false;
  bool failed_ = false;
  std::vector<Entry> entries_;
  // Temporaries that replace a noted file: their writes are not noted.
  std::vector<std::u16string> temporaries_;
  std::vector<std::u16string> not_put_back_;
};

// Hooks of the store writers: each notes the place before its write (and
// does nothing while no record is open, or for a place already noted).
void EnvStoreUndoNoteIni(LPCWSTR section, LPCWSTR key, LPCWSTR file);
void EnvStoreUndoNotePrinterData(HANDLE printer, LPCWSTR value_name);
// A whole file that the next writes may replace (the settings file of a
// quality set).
void EnvStoreUndoNoteFile(LPCWSTR path);
// A whole file that is written through `temporary`, which then replaces it:
// the file is noted (as EnvStoreUndoNoteFile) and the writes to the
// temporary are not, so Undo puts the file back and never makes the
// temporary again.
void EnvStoreUndoNoteReplacedFile(LPCWSTR path, LPCWSTR temporary);
// The answer of the write just noted.
void EnvStoreUndoNoteResult(BOOL written);

#endif  // COMMON_ENV_STORE_UNDO_H_
