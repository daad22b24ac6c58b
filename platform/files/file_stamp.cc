#include "platform/files/file_stamp.h"

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

// Longer than any file-time tick.
constexpr int64_t kSettleNs = 50'000'000;

std::atomic<bool> g_trust_fresh{false};

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool FileStamp::Settled(int64_t now) const {
  return !exists || g_trust_fresh.load() || now - std::max(Ns(mtime), Ns(ctime)) > kSettleNs;
}

bool FileStamp::operator==(const FileStamp& o) const {
  return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
         Same(mtime, o.mtime) && Same(ctime, o.ctime);
}

FileStamp StampOf(const struct stat& st) {
  FileStamp f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  return f;
}

FileStamp StampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileStamp{};
  return StampOf(st);
}

int64_t StampNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

namespace test {
void TrustFreshFiles(bool on) { g_trust_fresh = on; }
}  // namespace test

}  // namespace platform
