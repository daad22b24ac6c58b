// Trays, paper lists and model tables the finishing rules stand on.
//
// A paper source is named by its default-source code (1 upper, 2 lower,
// 3 middle, 4 manual, 7 any tray, 11 large capacity, 256 user, 261-263
// trays 5-7, 286 the inserter). Each maps to one tray's paper, feed
// orientation (0 or 1) and lock setting; the tray of 261 and of 4 depends
// on the model and the installed source options. The model code is the
// model record's machine ID, so a devmode of another model cannot switch
// the tables.
//
// The settings read often go through the context's entry cache: one slot
// per setting holding the row's index in the context's own item table,
// checked against the setting ID on every read, so a cloned context or a
// replaced table never reads another context's row.
//
// Bad input (a paper or source without a row, a source without a tray)
// answers 0. Thread safety: per context, one thread at a time.
#ifndef COMMON_DSC_FINISH_TABLES_H_
#define COMMON_DSC_FINISH_TABLES_H_

#include <cstdint>

struct StgContext;

// Sources by their default-source code.
inline constexpr uint16_t kDscSourceUpper = 1;
inline constexpr uint16_t kDscSourceLower = 2;
inline constexpr uint16_t kDscSourceMiddle = 3;
inline constexpr uint16_t kDscSourceManual = 4;
inline constexpr uint16_t kDscSourceAuto = 7;
inline constexpr uint16_t kDscSourceLargeCapacity = 11;
inline constexpr uint16_t kDscSourceUser = 256;
inline constexpr uint16_t kDscSourceTray5 = 261;
inline constexpr uint16_t kDscSourceTray6 = 262;
inline constexpr uint16_t kDscSourceTray7 = 263;
inline constexpr uint16_t kDscSourceInserter = 286;

// A setting read through the entry cache; settings outside the cached set
// are read by ID. 0 for an unknown setting.
uint64_t DscCachedValue(StgContext* ctx, uint32_t id);
// The slot a setting's row index is kept in; -1 when it is not cached.
int DscEntryCacheSlot(uint32_t id);

// The model record's machine ID and driver type; 0 without a record.
uint32_t DscModelCode(const StgContext* ctx);

// The sheet runs landscape (N-up and duplex types turn the page).
int DscIsSheetLandscape(StgContext* ctx);

// The source holds the paper in any orientation / with orientation `o`.
int DscSourceHoldsPaper(StgContext* ctx, uint16_t source, uint16_t paper);
int DscSourceHoldsPaperInFeed(StgContext* ctx, uint16_t source, uint16_t paper, int o);
// The same for the main source (dmDefaultSource).
int DscMainSourceHoldsPaperInFeed(StgContext* ctx, uint16_t paper, int o);
// As above, except that a main source of 7 counts as source 1 on models
// that do not pick trays themselves.
int DscMainSourceHoldsTrayPaper(StgContext* ctx, uint16_t paper, int o);
// Bit 0: the main source holds the paper with orientation 0; bit 1: with
// orientation 1.
uint32_t DscGetFeedFlags(StgContext* ctx, uint16_t paper);
// The paper and orientation of the source's tray (source 286 included);
// returns the orientation. A source without a tray returns 0 and leaves
// both outputs untouched.
int DscGetSourcePaperAndFeed(StgContext* ctx, uint16_t source, int32_t* paper,
                             int32_t* orientation);

// The source's tray is locked (skipped when the source is 7); 0 for a
// source without a tray or a tray without a lock.
int DscSourceTrayLocked(StgContext* ctx, uint16_t source);

// Custom codes: 256, 384-393, 448, 449. Free codes: 384-393, 449.
int DscIsCustomPaperCode(StgContext* ctx, uint16_t paper);
int DscIsFreePaperCode(StgContext* ctx, uint16_t paper);
// The model chooses its tray itself for source 7.
int DscIsAutoSourceModel(StgContext* ctx);

// The paper's size class (0-3) on this model; 0 without a table.
int DscGetPaperSizeClass(StgContext* ctx, uint16_t paper);
// The class of the effective output paper equals `size_class`.
int DscIsPaperSizeClass(StgContext* ctx, int size_class);
// Some source of the model's source list holds the paper (a paper of the
// class) with orientation `o`; 0 when the model has no list.
int DscModelSourceHoldsPaper(StgContext* ctx, uint16_t paper, int o);
int DscModelSourceHoldsSizeClass(StgContext* ctx, int size_class, int o);

// 0 when the main source or the tray of any function in use is 4.
int DscNoManualSourceInUse(StgContext* ctx);
// One of the chapter trays is source 4.
int DscChapterUsesManualSource(StgContext* ctx);

// Zero-terminated paper lists of the finishers.
struct DscFinishPaperLists {
  const uint16_t* group;
  const uint16_t* booklet;
  const uint16_t* type14;
  const uint16_t* family771;
  const uint16_t* standard;  // families 759, 795, 803, 811, 876
  const uint16_t* family775;
  const uint16_t* family730;
  const uint16_t* family872;
  const uint16_t* large;
  const uint16_t* punch_excluded;  // families 759, 795, 803, 811, 876
  const uint16_t* punch_excluded775;
  const uint16_t* punch_excluded730;
};
const DscFinishPaperLists& DscGetFinishPaperLists();
// 1 when `paper` is an entry of the zero-terminated list.
int DscPaperListed(const uint16_t* list, uint16_t paper);

// Rows of a size-class table; code 0 ends it.
struct DscPaperSizeClassRow {
  int16_t code;
  uint8_t size_class;
  uint8_t pad;
};
// The model's table, null when it has none.
const DscPaperSizeClassRow* DscPaperSizeClassTable(uint32_t model);
// The model's zero-terminated source list, null when it has none.
const uint16_t* DscModelSourceList(uint32_t model);

#endif  // COMMON_DSC_FINISH_TABLES_H_
