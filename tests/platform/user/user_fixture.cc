/*
 * Turns resource text into a loaded module and script text into steps, and gives a step engine
 * callbacks that write into lines_, where a test reads what happened. Loaded modules collect in
 * modules_ until TearDown frees them.
 */
#include "tests/platform/user/user_fixture.h"

#include "platform/base/wstr.h"
#include "platform/user/message_queue.h"
#include "platform/user/resource_source.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"

namespace tavo_test {

void UserTest::TearDown() {
  // Windows go while the modules are still loaded, so messages sent during destruction can still
  // use their resources.
  platform::user::DestroyThreadWindows();
  platform::user::ResetThreadQueue();
  for (HMODULE m : modules_) FreeLibrary(m);
}

HMODULE UserTest::LoadSource(const std::string& source) {
  platform::res::ResourceWriter writer;
  std::string error;
  EXPECT_TRUE(platform::user::CompileResourceSource(source, "src.txt", &writer, &error)) << error;
  auto bytes = writer.Build();
  EXPECT_TRUE(bytes.has_value());
  // The module count names the file, so a second call writes res/1.res and leaves res/0.res alone.
  const std::string name = "res/" + std::to_string(modules_.size()) + ".res";
  root_.WriteHostFile("c/" + name, std::string(bytes->begin(), bytes->end()));
  HMODULE m = LoadLibraryW(Utf8ToUtf16("C:\\" + name).c_str());
  EXPECT_NE(m, nullptr);
  modules_.push_back(m);
  return m;
}

platform::user::StepEngine::Options UserTest::Options() {
  platform::user::StepEngine::Options o;
  // The callbacks capture this, so the options must not outlive the fixture.
  o.out = [this](const std::string& line) { lines_.push_back(line); };
  o.show = [this](HWND dialog, const std::vector<HWND>& controls) {
    for (const std::string& l : platform::user::DescribeDialog(dialog, controls, nullptr))
      lines_.push_back(l);
  };
  o.resolve = [](int, const std::string& name) -> std::optional<int> {
    if (name == "TVX_IDC_TEST_OK") return 1;
    return std::nullopt;
  };
  return o;
}

platform::user::Script UserTest::Script(const std::string& text) {
  std::string error;
  auto s = platform::user::ReadScript(text, "s.txt", &error);
  EXPECT_TRUE(s.has_value()) << error;
  // A refused script fails the test but does not stop it; the caller goes on with an empty script.
  return s.value_or(platform::user::Script{});
}

}  // namespace tavo_test
