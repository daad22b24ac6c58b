/*
 * Checks ternary raster operations at three levels, each resting on the one before. The bitwise
 * evaluator is held against an independent truth table, then the row routine against the generic
 * row routine. Last come the predicates that tell which operands a code depends on. The random
 * inputs use fixed seeds, so a failure repeats.
 */
#include "platform/gdi/rop.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/platform/gdi/bitmap_helper.h"

namespace {

using platform::gdi::Rop3Generic;
using platform::gdi::RopRow;
using platform::gdi::RopRowGeneric;
using platform::gdi::RopUsesDest;
using platform::gdi::RopUsesPattern;
using platform::gdi::RopUsesSource;

// The generic evaluator is the truth table, for every code and bit.
TEST(Rop, GenericEvaluatorIsTheTruthTable) {
  std::mt19937 rng(3);
  for (int code = 0; code < 256; ++code) {
    // Every bit position is its own sample of the three operands, so eight rounds give 256 samples
    // per code.
    for (int round = 0; round < 8; ++round) {
      ULONG p = rng(), s = rng(), d = rng();
      ASSERT_EQ(Rop3Generic(static_cast<BYTE>(code), p, s, d),
                tavo_test::TruthTable(static_cast<BYTE>(code), p, s, d, 32))
          << "code " << code;
    }
  }
}

// Each fast path gives the generic evaluator's bits.
TEST(Rop, FastPathsMatchTheGenericEvaluator) {
  struct Case {
    const char* name;
    BYTE code;
  };
  const Case kCases[] = {
      {"BLACKNESS", 0x00}, {"SRCERASE", 0x44}, {"DSTINVERT", 0x55}, {"PATINVERT", 0x5A},
      {"SRCINVERT", 0x66}, {"SRCAND", 0x88},   {"NOP", 0xAA},       {"SRCCOPY", 0xCC},
      {"SRCPAINT", 0xEE},  {"PATCOPY", 0xF0},  {"WHITENESS", 0xFF}, {"generic 0x1B", 0x1B},
  };
  std::mt19937 rng(5);
  // 37 is odd, so work done in groups of 4 or 8 pixels leaves a remainder to handle.
  std::vector<ULONG> p(37), s(37), d(37);
  for (auto* v : {&p, &s, &d}) {
    for (ULONG& x : *v) x = rng();
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both start from the same destination, since codes such as 0x55 read it before writing.
    std::vector<ULONG> fast = d, generic = d;
    RopRow(c.code, p.data(), s.data(), fast.data(), fast.size());
    RopRowGeneric(c.code, p.data(), s.data(), generic.data(), generic.size());
    EXPECT_EQ(fast, generic);
  }
}

TEST(Rop, WhatACodeReads) {
  struct Case {
    const char* name;
    BYTE code;
    bool p, s, d;
  };
  // An operand counts as read if flipping it can change the result: 0xCC has the same bits as the
  // source column of the truth table, so pattern and destination drop out.
  const Case kCases[] = {
      {"BLACKNESS", 0x00, false, false, false}, {"DSTINVERT", 0x55, false, false, true},
      {"PATINVERT", 0x5A, true, false, true},   {"SRCCOPY", 0xCC, false, true, false},
      {"PATCOPY", 0xF0, true, false, false},    {"SRCAND", 0x88, false, true, true},
      {"0xE2", 0xE2, true, true, true},         {"NOP", 0xAA, false, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RopUsesPattern(c.code), c.p);
    EXPECT_EQ(RopUsesSource(c.code), c.s);
    EXPECT_EQ(RopUsesDest(c.code), c.d);
  }
}

}  // namespace
