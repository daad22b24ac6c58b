/*
 * Turns printer, driver, form and job records into the Win32 structures callers receive, each
 * built by a fill function that PackAll runs over its items. PackAll runs a fill twice, first with
 * a Packer that has no buffer and only counts bytes, then with one that copies into the caller's
 * buffer. A fill must therefore make the same Packer calls in the same order both times and never
 * branch on a returned pointer, which is null while measuring. Otherwise the second pass could
 * write past the size that was checked.
 */
#include "platform/spool/spooler_pack.h"

namespace platform::spool {
namespace {

PRINTER_INFO_1W FillPrinter1(Packer& p, const PrinterView& v) {
  PRINTER_INFO_1W r{};
  r.Flags = PRINTER_ENUM_ICON8;
  // Empty parts keep their commas: name "A", driver "B" and no location give "A,B,".
  r.pDescription = p.Text(v.rec.name + u"," + v.rec.driver + u"," + v.rec.location);
  r.pName = p.Text(v.rec.name);
  r.pComment = p.Text(v.rec.comment);
  return r;
}

// Null when the name does not split as a connection; otherwise the server with two backslashes in
// front, so "srv" becomes "\\srv".
LPWSTR ServerNameOf(Packer& p, const PrinterRecord& rec) {
  auto conn = SplitConnectionName(rec.name);
  return conn ? p.Text(u"\\\\" + conn->server) : nullptr;
}

PRINTER_INFO_2W FillPrinter2(Packer& p, const PrinterView& v) {
  const PrinterRecord& rec = v.rec;
  PRINTER_INFO_2W r{};
  r.pServerName = ServerNameOf(p, rec);
  r.pPrinterName = p.Text(rec.name);
  r.pShareName = p.Text(rec.share);
  r.pPortName = p.Text(rec.port);
  r.pDriverName = p.Text(rec.driver);
  r.pComment = p.Text(rec.comment);
  r.pLocation = p.Text(rec.location);
  r.pDevMode = p.Devmode(rec.devmode);
  r.pSepFile = p.Text(rec.sep_file);
  r.pPrintProcessor = p.Text(rec.print_processor);
  r.pDatatype = p.Text(rec.datatype);
  r.pParameters = p.Text(rec.parameters);
  r.pSecurityDescriptor = nullptr;
  r.Attributes = rec.attributes;
  r.Priority = rec.priority;
  r.DefaultPriority = rec.default_priority;
  r.StartTime = rec.start_time;
  r.UntilTime = rec.until_time;
  r.Status = rec.status;
  r.cJobs = v.jobs;
  r.AveragePPM = 0;
  return r;
}

PRINTER_INFO_4W FillPrinter4(Packer& p, const PrinterView& v) {
  PRINTER_INFO_4W r{};
  r.pPrinterName = p.Text(v.rec.name);
  r.pServerName = ServerNameOf(p, v.rec);
  r.Attributes = v.rec.attributes;
  return r;
}

// The fields DRIVER_INFO_2W and DRIVER_INFO_3W share, in the same order.
template <typename Rec>
Rec FillDriverCommon(Packer& p, const DriverRecord& x) {
  // Zeroed first, so the members that only DRIVER_INFO_3W has stay null until the level 3 fill
  // sets them.
  Rec r{};
  r.cVersion = x.version;
  r.pName = p.Text(x.name);
  r.pEnvironment = p.Text(x.environment);
  r.pDriverPath = p.Text(x.driver_path);
  r.pDataFile = p.Text(x.data_file);
  r.pConfigFile = p.Text(x.config_file);
  return r;
}

}  // namespace

// An unsupported level returns before *needed is touched. For the others needed must not be null;
// an empty list succeeds with *needed 0, even without a buffer.
DWORD PackPrinters(const std::vector<PrinterView>& views, DWORD level, LPBYTE buffer, DWORD cb,
                   LPDWORD needed) {
  switch (level) {
    case 1:
      return PackAll<PRINTER_INFO_1W>(views, FillPrinter1, buffer, cb, needed);
    case 2:
      return PackAll<PRINTER_INFO_2W>(views, FillPrinter2, buffer, cb, needed);
    case 4:
      return PackAll<PRINTER_INFO_4W>(views, FillPrinter4, buffer, cb, needed);
  }
  return ERROR_INVALID_LEVEL;
}

DWORD PackDriver(const DriverRecord& d, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  // PackAll takes a vector, so the single driver is wrapped in one.
  std::vector<DriverRecord> one{d};
  switch (level) {
    case 1:
      return PackAll<DRIVER_INFO_1W>(
          one, [](Packer& p, const DriverRecord& x) { return DRIVER_INFO_1W{p.Text(x.name)}; },
          buffer, cb, needed);
    case 2:
      return PackAll<DRIVER_INFO_2W>(one, FillDriverCommon<DRIVER_INFO_2W>, buffer, cb, needed);
    case 3:
      return PackAll<DRIVER_INFO_3W>(
          one,
          [](Packer& p, const DriverRecord& x) {
            DRIVER_INFO_3W r = FillDriverCommon<DRIVER_INFO_3W>(p, x);
            r.pHelpFile = p.OptText(x.help_file);
            // The list {"a", "b"} is stored as a, 0, b, 0 and then the 0 that Text adds, which
            // marks its end; an empty list gives null.
            r.pDependentFiles = p.MultiText(x.dependent);
            r.pMonitorName = p.OptText(x.monitor);
            r.pDefaultDataType = p.OptText(x.default_datatype);
            return r;
          },
          buffer, cb, needed);
  }
  return ERROR_INVALID_LEVEL;
}

FORM_INFO_1W FillForm1(Packer& p, const Form& f) {
  FORM_INFO_1W r{};
  r.Flags = f.flags;
  r.pName = p.Text(f.name);
  r.Size = SIZEL{f.cx, f.cy};
  r.ImageableArea = f.area;
  return r;
}

JOB_INFO_1W FillJob1(Packer& p, const JobView& v) {
  JOB_INFO_1W r{};
  r.JobId = v.job.id;
  r.pPrinterName = p.Text(v.printer_name);
  r.pMachineName = p.Text(v.job.machine);
  r.pUserName = p.Text(v.job.user);
  r.pDocument = p.Text(v.job.document);
  r.pDatatype = p.Text(v.job.datatype);
  r.pStatus = nullptr;
  r.Status = v.job.status;
  r.Priority = v.job.priority;
  // Counted from 1 among the printer's jobs, as GetJobW sets it.
  r.Position = v.position;
  r.TotalPages = v.job.pages;
  r.PagesPrinted = 0;
  r.Submitted = ToSystemTime(v.job.submitted_ms);
  return r;
}

JOB_INFO_2W FillJob2(Packer& p, const JobView& v) {
  JOB_INFO_2W r{};
  r.JobId = v.job.id;
  r.pPrinterName = p.Text(v.printer_name);
  r.pMachineName = p.Text(v.job.machine);
  r.pUserName = p.Text(v.job.user);
  r.pDocument = p.Text(v.job.document);
  r.pNotifyName = p.Text(v.job.user);
  r.pDatatype = p.Text(v.job.datatype);
  r.pPrintProcessor = p.Text(v.print_processor);
  // Not null: an empty text still takes two bytes for its terminator and gets a valid pointer.
  r.pParameters = p.Text(u"");
  r.pDriverName = p.Text(v.driver);
  // Padded to a multiple of 8 first, so with 106 bytes used the copy starts at 112. A job without
  // a devmode gets null.
  r.pDevMode = p.Devmode(v.devmode);
  r.pStatus = nullptr;
  r.pSecurityDescriptor = nullptr;
  r.Status = v.job.status;
  r.Priority = v.job.priority;
  r.Position = v.position;
  r.TotalPages = v.job.pages;
  // GetJobW caps this at UINT32_MAX and leaves it 0 when the spool file cannot be examined.
  r.Size = v.size;
  r.Submitted = ToSystemTime(v.job.submitted_ms);
  return r;
}

}  // namespace platform::spool
