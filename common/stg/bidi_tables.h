// The bidi library's code tables: per tray code the settings of its
// installed bit, orientation bit, paper, media and lock, and the value a
// job's tray settings store for it; the paper-size tables of the two feed
// orientations, the media table, the option table and the tray priority
// list. Generated from common/stg/data/bidi_tables.txt.
//
// A table is rows {result, code} ended by a row whose result is 0. Each tray
// column has a model-specific table tried first; all of them are empty.
//
// Thread safety: read-only.
#ifndef COMMON_STG_BIDI_TABLES_H_
#define COMMON_STG_BIDI_TABLES_H_

#include <cstddef>
#include <cstdint>

struct StgBidiCodeRow {
  uint16_t result;  // 0 ends the table
  uint32_t code;
};

// The generated tables and their row counts (without the end row).
extern const StgBidiCodeRow kStgBidiTrayInstalled[];
extern const StgBidiCodeRow kStgBidiTrayOrient[];
extern const StgBidiCodeRow kStgBidiTrayPaper[];
extern const StgBidiCodeRow kStgBidiTrayMedia[];
extern const StgBidiCodeRow kStgBidiTrayLock[];
extern const StgBidiCodeRow kStgBidiTrayValue[];
extern const StgBidiCodeRow kStgBidiPaper1[];
extern const StgBidiCodeRow kStgBidiPaper2[];
extern const StgBidiCodeRow kStgBidiMedia[];
extern const StgBidiCodeRow kStgBidiOptions[];
extern const size_t kStgBidiTrayInstalledRows, kStgBidiTrayOrientRows, kStgBidiTrayPaperRows,
    kStgBidiTrayMediaRows, kStgBidiTrayLockRows, kStgBidiTrayValueRows, kStgBidiPaper1Rows,
    kStgBidiPaper2Rows, kStgBidiMediaRows, kStgBidiOptionsRows;
extern const uint32_t kStgBidiTrayPriority[];
extern const size_t kStgBidiTrayPriorityCount;

// The default tables.
const StgBidiCodeRow* StgGetBidiTrayInstalledTable();
const StgBidiCodeRow* StgGetBidiTrayOrientTable();
const StgBidiCodeRow* StgGetBidiTrayPaperTable();
const StgBidiCodeRow* StgGetBidiTrayMediaTable();
const StgBidiCodeRow* StgGetBidiTrayLockTable();
const StgBidiCodeRow* StgGetBidiTrayValueTable();
const StgBidiCodeRow* StgGetBidiPaperTable();   // orientation 0
const StgBidiCodeRow* StgGetBidiPaper2Table();  // orientation 1
const StgBidiCodeRow* StgGetBidiMediaTable();
const StgBidiCodeRow* StgGetBidiValueTable();  // installed options
// The model-specific tray columns (each just the end row).
const StgBidiCodeRow* StgGetBidiModelTrayInstalledTable();
const StgBidiCodeRow* StgGetBidiModelTrayOrientTable();
const StgBidiCodeRow* StgGetBidiModelTrayPaperTable();
const StgBidiCodeRow* StgGetBidiModelTrayMediaTable();
const StgBidiCodeRow* StgGetBidiModelTrayLockTable();
const StgBidiCodeRow* StgGetBidiModelTrayValueTable();
// The tray codes, most preferred first; `count` receives 19.
const uint32_t* StgGetBidiTrayPriority(size_t* count);

#endif  // COMMON_STG_BIDI_TABLES_H_
