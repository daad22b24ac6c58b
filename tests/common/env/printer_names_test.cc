/*
 * Checks how printer, driver and connection names are read from the spooler, rebuilt from
 * DsSpooler values and kept in a context's work record. The fixture opens two local printers and
 * two connections; a test stores values on a handle with SetDs, wraps the handle in a FakeContext
 * and compares what the Env calls return. Names stay in the work record once read, so a test that
 * needs the spooler asked again builds a new FakeContext. Spooler faults are shared by the tests,
 * which is why they are reset both before and after each one.
 */
#include "common/env/printer_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/base/wstr.h"
#include "tests/support/test_root.h"
#include "tests/support/demo_printer.h"

namespace {

using stg_testing::ConnectPrinter;
using stg_testing::InstallPrinter;

// The name fields of PRINTER_INFO_2W are non-const pointers, so literals need this cast. It holds
// only while nothing writes through the pointer.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

// A context with what the name cache reads: the printer handle, the work
// record and the model's default driver name.
struct FakeContext {
  StgContext ctx{};
  std::unique_ptr<StgWorkspace> ws = std::make_unique<StgWorkspace>();
  // ctx.model points at this member, so a FakeContext has to stay where it was constructed; a
  // moved one would still point into the old object.
  StgModelInfo model{};
  explicit FakeContext(HANDLE printer) {
    model.default_driver_name = u"TAVO Default";
    ctx.printer = ctx.printer2 = printer;
    ctx.ws = ws.get();
    ctx.model = &model;
  }
};

class PrinterNames : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before the printers are installed, so that no fault armed earlier can hit the calls
    // below.
    platform::test::ResetSpoolerFaults();
    // The two local printers differ in the bidi attribute, which gives the cache test one printer
    // for each answer.
    local_ = InstallPrinter({.name = u"Office", .attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI});
    plain_ = InstallPrinter({.name = u"Plain"});
    ASSERT_NE(local_, nullptr);
    ASSERT_NE(plain_, nullptr);
    connection_ = ConnectPrinter(u"\\\\PRINTSRV\\Office");
    // The "CSR|" prefix with a node after it is the form that EnvBuildConnectionName turns into a
    // plain \\node\queue name.
    cluster_ = ConnectPrinter(u"\\\\CSR|node1\\Office");
    ASSERT_NE(connection_, nullptr);
    ASSERT_NE(cluster_, nullptr);
  }
  // Runs even when an assertion ended SetUp early, so some handles may still be null. Faults are
  // cleared first, or a printer left marked as gone could still affect the ClosePrinter calls.
  void TearDown() override {
    platform::test::ResetSpoolerFaults();
    for (HANDLE h : {local_, plain_, connection_, cluster_}) {
      if (h != nullptr) ClosePrinter(h);
    }
  }

  // A DsSpooler value stored as the given bytes (no terminator added).
  static void SetDs(HANDLE printer, const char16_t* value, std::u16string_view text,
                    bool terminated = true) {
    // The vector is zero-filled, so the extra character is the terminator: "Queue" takes 12 bytes
    // with it and 10 without, where the value ends on its last letter.
    std::vector<BYTE> bytes((text.size() + (terminated ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(SetPrinterDataExW(printer, kEnvDsSpoolerKey, value, REG_SZ, bytes.data(),
                                static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  // Constructed before SetUp installs the printers and destroyed after TearDown has closed them.
  tavo_test::TestRoot root_;
  HANDLE local_ = nullptr;
  HANDLE plain_ = nullptr;
  HANDLE connection_ = nullptr;
  HANDLE cluster_ = nullptr;
};

// Each reader hands over a block that the caller releases with one StgFreeMem. The strings are
// compared before that call and are not freed on their own.
TEST_F(PrinterNames, ReadersReturnZeroFilledBlocksOrNull) {
  auto* p2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(local_, 2));
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(std::u16string(p2->pPrinterName), u"Office");
  EXPECT_EQ(p2->pServerName, nullptr);
  StgFreeMem(p2);
  auto* d3 = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(local_, 3));
  ASSERT_NE(d3, nullptr);
  EXPECT_EQ(std::u16string(d3->pName), u"TAVO Demo");
  StgFreeMem(d3);

  EXPECT_EQ(EnvGetPrinterInfo(local_, 99), nullptr) << "unknown level";
  EXPECT_EQ(EnvGetPrinterInfo(nullptr, 2), nullptr);
  EXPECT_EQ(EnvGetPrinterDriverInfo(nullptr, 3), nullptr);
  // A single failure is armed, so a reader that simply tried again would succeed. The null result
  // shows that it gives up on the first error.
  platform::test::FailNextSpoolerCalls(1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(EnvGetPrinterInfo(local_, 2), nullptr);
  platform::test::FailNextSpoolerCalls(1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(EnvGetPrinterDriverInfo(local_, 3), nullptr);
}

// The rebuilt name is two backslashes, the stored server, a backslash and the stored queue. When a
// condition for rebuilding is not met, the name in the buffer has to stay exactly as it was.
TEST_F(PrinterNames, ConnectionNameIsRebuiltFromDsSpoolerValues) {
  // The limit on the server value is in bytes: 130 characters are 260 bytes and still fit, while
  // 131 characters are 262 bytes even before the terminator.
  const std::u16string long130(130, u's');
  const std::u16string long131(131, u's');
  const struct {
    const char* name;
    const char16_t* os_major;
    const char16_t* original;
    const char16_t* server;  // null: value deleted
    std::u16string_view queue;
    bool server_terminated;
    // Capacity in characters, terminator included. "\\SRV\Queue" has 11 characters, so 12 is the
    // exact fit and with 11 the old name is kept.
    size_t cch;
    std::u16string expected;
  } cases[] = {
      {"rebuilt", u"10", u"\\\\PRINTSRV\\Office", u"SRV", u"Queue", true, 261, u"\\\\SRV\\Queue"},
      {"old tail plays no role", u"10", u"\\\\x\\y\\z", u"SRV", u"Queue", true, 261,
       u"\\\\SRV\\Queue"},
      {"local name never rewritten", u"10", u"Office", u"SRV", u"Queue", true, 261, u"Office"},
      {"before Vista", u"5", u"\\\\PRINTSRV\\Office", u"SRV", u"Queue", true, 261,
       u"\\\\PRINTSRV\\Office"},
      {"server value missing", u"10", u"\\\\PRINTSRV\\Office", nullptr, u"Queue", true, 261,
       u"\\\\PRINTSRV\\Office"},
      {"queue value empty", u"10", u"\\\\PRINTSRV\\Office", u"SRV", u"", true, 261,
       u"\\\\PRINTSRV\\Office"},
      {"server value longer than 260 bytes", u"10", u"\\\\PRINTSRV\\Office", long131.c_str(),
       u"Queue", true, 261, u"\\\\PRINTSRV\\Office"},
      {"unterminated 260-byte value kept whole", u"10", u"\\\\PRINTSRV\\Office", long130.c_str(),
       u"Queue", false, 261, u"\\\\" + long130 + u"\\Queue"},
      {"exact fit", u"10", u"\\\\A\\B", u"SRV", u"Queue", true, 12, u"\\\\SRV\\Queue"},
      {"one short: name kept", u"10", u"\\\\A\\B", u"SRV", u"Queue", true, 11, u"\\\\A\\B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::OverrideFact("OsMajor", c.os_major);
    // The values stay on the connection from one row to the next, so a row without a server has to
    // delete what the row before it stored.
    if (c.server != nullptr) {
      SetDs(connection_, kEnvShortServerNameValue, c.server, c.server_terminated);
    } else {
      DeletePrinterDataExW(connection_, kEnvDsSpoolerKey, kEnvShortServerNameValue);
    }
    SetDs(connection_, kEnvPrinterNameValue, c.queue);
    // One character more than the capacity passed on; the '#' in that last place shows whether a
    // call wrote too far.
    std::vector<WCHAR> name(c.cch + 1, u'#');
    WStrCopy(name.data(), c.cch, c.original);
    EnvNormalizeConnectionName(connection_, name.data(), c.cch);
    EXPECT_EQ(std::u16string(name.data()), c.expected);
    EXPECT_EQ(name[c.cch], u'#') << "wrote past the capacity";
  }
}

// Here the name is built from a record: the node is the part of the printer name between the bar
// and the next backslash, in that name's own letter case ("Node1" stays "Node1"), and the queue
// comes from the handle's printer data.
TEST_F(PrinterNames, ClusterConnectionNames) {
  // Differs from the "Office" in the records, so the expected names show that the queue half is
  // not taken from the record.
  SetDs(cluster_, kEnvPrinterNameValue, u"Office Q");
  struct Case {
    const char* name;
    const char16_t* os_major;
    const char16_t* server;
    const char16_t* printer;
    // "\\node1\Office Q" has 16 characters, so 17 is the smallest capacity that takes it with its
    // terminator.
    size_t cch;
    const char16_t* expected;  // null: the call returns null
  };
  const Case cases[] = {
      {"built", u"10", u"\\\\CSR|node1", u"\\\\CSR|node1\\Office", 261, u"\\\\node1\\Office Q"},
      {"prefix in any case", u"10", u"\\\\csr|node1", u"\\\\csr|Node1\\Office", 261,
       u"\\\\Node1\\Office Q"},
      {"no backslash after the node", u"10", u"\\\\CSR|node1", u"\\\\CSR|node1", 261, u"keep"},
      {"empty node", u"10", u"\\\\CSR|", u"\\\\CSR|\\Office", 261, u"keep"},
      {"not a connection", u"10", nullptr, u"\\\\CSR|node1\\Office", 261, u"keep"},
      {"other server", u"10", u"\\\\PRINTSRV", u"\\\\PRINTSRV\\Office", 261, u"keep"},
      {"before Vista", u"5", u"\\\\CSR|node1", u"\\\\CSR|node1\\Office", 261, u"keep"},
      {"exact fit", u"10", u"\\\\CSR|node1", u"\\\\CSR|node1\\Office", 17, u"\\\\node1\\Office Q"},
      {"one short", u"10", u"\\\\CSR|node1", u"\\\\CSR|node1\\Office", 16, u"keep"},
      {"record without a name", u"10", u"\\\\CSR|node1", nullptr, 261, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::OverrideFact("OsMajor", c.os_major);
    PRINTER_INFO_2W rec{};
    rec.pServerName = Mut(c.server);
    rec.pPrinterName = Mut(c.printer);
    std::vector<WCHAR> buffer(c.cch + 1, u'#');
    // When nothing is built the call still returns the buffer, with its earlier text in place. The
    // word put here makes that visible.
    WStrCopy(buffer.data(), c.cch, u"keep");
    LPWSTR result = EnvBuildConnectionName(cluster_, buffer.data(), c.cch, &rec);
    // A record without a printer name is the one row that returns null instead of the buffer.
    if (c.expected == nullptr) {
      EXPECT_EQ(result, nullptr);
      continue;
    }
    EXPECT_EQ(result, buffer.data());
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(buffer[c.cch], u'#') << "wrote past the capacity";
  }
  // The calls below should not depend on the OsMajor that the last row left behind.
  platform::test::ClearOverrides();
  EXPECT_EQ(EnvBuildConnectionName(cluster_, nullptr, 261, nullptr), nullptr);

  // Through the spooler's own record and the context.
  WCHAR buffer[kStgNameChars];
  // With no record given, the spooler's own is used. The cluster printer gets the built name, and
  // the local printer falls back to its plain printer name.
  EXPECT_EQ(std::u16string(EnvGetConnectionNameOrPrinter(cluster_, buffer, kStgNameChars, nullptr)),
            u"\\\\node1\\Office Q");
  EXPECT_EQ(std::u16string(EnvGetConnectionNameOrPrinter(local_, buffer, kStgNameChars, nullptr)),
            u"Office");
  FakeContext cluster(cluster_), local(local_);
  EXPECT_EQ(std::u16string(EnvGetConnectionName(&cluster.ctx)), u"\\\\node1\\Office Q");
  EXPECT_EQ(std::u16string(EnvGetConnectionName(&local.ctx)), u"Office") << "the raw name";
}

TEST_F(PrinterNames, CacheOfALocalPrinterAndOfAConnection) {
  // Only the queue half is set here. The rebuilt name needs a server half too, which the
  // connection must already carry, since a missing server value leaves the name unchanged.
  SetDs(connection_, kEnvPrinterNameValue, u"Office (main)");
  const struct {
    const char* name;
    HANDLE* printer;
    const char16_t* printer_name;
    const char16_t* raw_name;
    BOOL server;
    BOOL bidi;
  } cases[] = {
      {"local with bidi", &local_, u"Office", u"Office", FALSE, TRUE},
      {"local without bidi", &plain_, u"Plain", u"Plain", FALSE, FALSE},
      {"connection", &connection_, u"\\\\PRINTSRV\\Office (main)", u"\\\\PRINTSRV\\Office", TRUE,
       TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each row, as the names cached for one printer would otherwise answer for
    // the next.
    FakeContext f(*c.printer);
    EXPECT_EQ(std::u16string(EnvGetPrinterName(&f.ctx)), c.printer_name);
    EXPECT_EQ(std::u16string(EnvGetRawPrinterName(&f.ctx)), c.raw_name);
    EXPECT_EQ(std::u16string(EnvGetDriverName(&f.ctx)), u"TAVO Demo");
    EXPECT_EQ(EnvIsServerConnection(&f.ctx), c.server);
    // Asked by handle, without a context, and expected to agree with the cached answer.
    EXPECT_EQ(EnvIsServerConnectionByPrinter(*c.printer), c.server);
    EXPECT_EQ(EnvIsBidiEnabled(&f.ctx), c.bidi);
    // For these printers the connection name equals the raw name, even where the printer name was
    // rebuilt from DsSpooler.
    EXPECT_EQ(std::u16string(EnvGetConnectionName(&f.ctx)), c.raw_name);
  }

  // A renamed printer keeps its old names in a context that has them.
  FakeContext f(plain_);
  EXPECT_EQ(std::u16string(EnvGetPrinterName(&f.ctx)), u"Plain");
  auto* p2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(plain_, 2));
  ASSERT_NE(p2, nullptr);
  // Only the pointer in the block is replaced. The literal is not part of the block, so freeing
  // the block after SetPrinterW is still right.
  p2->pPrinterName = Mut(u"Renamed");
  ASSERT_TRUE(SetPrinterW(plain_, 2, reinterpret_cast<LPBYTE>(p2), 0));
  StgFreeMem(p2);
  EXPECT_EQ(std::u16string(EnvGetPrinterName(&f.ctx)), u"Plain");
  EXPECT_EQ(std::u16string(EnvGetRawPrinterName(&f.ctx)), u"Plain");
  // An empty work record makes the call read the spooler again, which proves that the rename did
  // take effect.
  FakeContext fresh(plain_);
  EXPECT_EQ(std::u16string(EnvGetPrinterName(&fresh.ctx)), u"Renamed");
}

TEST_F(PrinterNames, CacheFillsOnlyEmptyFieldsFromTheGivenRecord) {
  FakeContext f(local_);
  WStrCopy(f.ws->printer_name, kStgNameChars, u"Kept");
  // 2 is the stored form of "not a connection". The record below names a server, so a 2 that
  // survives shows that an answer already present is not replaced.
  f.ws->server_connection = 2;
  PRINTER_INFO_2W rec{};
  rec.pServerName = Mut(u"\\\\SRV");
  rec.pPrinterName = Mut(u"Given");
  rec.pDriverName = Mut(u"Given driver");
  rec.Attributes = PRINTER_ATTRIBUTE_SHARED;
  EnvCachePrinterInfo(&rec, &f.ctx);
  EXPECT_EQ(std::u16string(f.ws->printer_name), u"Kept");
  EXPECT_EQ(f.ws->server_connection, 2u);
  EXPECT_EQ(std::u16string(f.ws->raw_printer_name), u"Given");
  EXPECT_EQ(std::u16string(f.ws->driver_name), u"Given driver");
  EXPECT_TRUE(EnvTestPrinterAttributes(PRINTER_ATTRIBUTE_SHARED, &f.ctx));
  EXPECT_FALSE(EnvTestPrinterAttributes(PRINTER_ATTRIBUTE_ENABLE_BIDI, &f.ctx))
      << "the cached attributes, not the spooler's";
  // Either argument may be null; these two calls pass by returning.
  EnvCachePrinterInfo(nullptr, &f.ctx);
  EnvCachePrinterInfo(&rec, nullptr);

  // The Ex form takes the given record instead of the spooler's.
  FakeContext g(local_);
  EXPECT_EQ(std::u16string(EnvGetPrinterNameEx(&g.ctx, &rec)), u"Given");
  // The server name in the record decides this: the record has one and counts as a connection, and
  // a null record does not.
  EXPECT_TRUE(EnvIsServerConnectionInfo(&rec));
  EXPECT_FALSE(EnvIsServerConnectionInfo(nullptr));
}

TEST_F(PrinterNames, UnreadablePrinterGivesEmptyNamesAndStaysUnconnected) {
  FakeContext f(local_);
  // Set before the first read, so the work record is still empty and nothing cached can answer.
  platform::test::SetPrinterGone(true);
  EXPECT_EQ(std::u16string(EnvGetPrinterName(&f.ctx)), u"");
  EXPECT_EQ(std::u16string(EnvGetRawPrinterName(&f.ctx)), u"");
  EXPECT_EQ(std::u16string(EnvGetConnectionName(&f.ctx)), u"");
  EXPECT_FALSE(EnvTestPrinterAttributes(PRINTER_ATTRIBUTE_ENABLE_BIDI, &f.ctx));
  // The failed read leaves the attributes marked as unknown, so a later call tries again. The
  // connection answer below is different: it is settled by the first question, even when that
  // question could not be answered.
  EXPECT_FALSE(f.ws->attributes_known);
  EXPECT_FALSE(EnvIsServerConnection(&f.ctx));
  EXPECT_EQ(std::u16string(EnvGetDriverName(&f.ctx)), u"TAVO Default");
  platform::test::SetPrinterGone(false);
  // Back again: the names and attributes are read, the connection answer
  // stays as first found.
  EXPECT_EQ(std::u16string(EnvGetPrinterName(&f.ctx)), u"Office");
  EXPECT_TRUE(EnvIsBidiEnabled(&f.ctx));
  EXPECT_EQ(f.ws->server_connection, 2u);

  // The same on a real connection, where the answer kept from the failed read differs from what
  // the spooler says later.
  FakeContext conn(connection_);
  platform::test::SetPrinterGone(true);
  EXPECT_FALSE(EnvIsServerConnection(&conn.ctx));
  platform::test::SetPrinterGone(false);
  EXPECT_FALSE(EnvIsServerConnection(&conn.ctx)) << "kept for the context's life";
  EXPECT_TRUE(EnvIsServerConnectionByPrinter(connection_)) << "not cached";

  // No context at all.
  EXPECT_EQ(std::u16string(EnvGetPrinterName(nullptr)), u"");
  // There is no model to ask for a default either, so the driver name is empty here.
  EXPECT_EQ(std::u16string(EnvGetDriverName(nullptr)), u"");
  EXPECT_FALSE(EnvIsServerConnection(nullptr));
  EXPECT_FALSE(EnvIsBidiEnabled(nullptr));
}

TEST_F(PrinterNames, DriverNameFromSuppliedRecordElseModelDefault) {
  PRINTER_INFO_2W supplied{};
  supplied.pPrinterName = Mut(u"Office");
  supplied.pDriverName = Mut(u"Supplied driver");
  FakeContext with(local_);
  // The work record keeps only a pointer, so the supplied record has to outlive its use by the
  // context. The spooler would have answered "TAVO Demo", which shows that the supplied record
  // comes first.
  with.ws->supplied_printer = &supplied;
  EXPECT_EQ(std::u16string(EnvGetDriverName(&with.ctx)), u"Supplied driver");

  // A supplied record without a driver name leads to the model's default and not back to the
  // spooler.
  supplied.pDriverName = nullptr;
  FakeContext without(local_);
  without.ws->supplied_printer = &supplied;
  EXPECT_EQ(std::u16string(EnvGetDriverName(&without.ctx)), u"TAVO Default");
}

}  // namespace
