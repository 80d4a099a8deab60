// The presence test against the real setupapi.dll (Wine's, in CI). Wine lists
// no COM-port interfaces, so the answer itself says nothing here; what counts
// is that the real library is loaded by its name, its five entry points are
// found, the real calls run through our records without harm, and nothing
// stays loaded afterwards.
#include "serial/presence.h"
#include "serial/setup_api.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Passes every call to the real loader and notes what was asked.
class WatchingLoader final : public setup::ISetupLibraryLoader {
 public:
  setup::HMODULE LoadLibraryA(const char* fileName) override {
    loaded.push_back(fileName);
    return real.LoadLibraryA(fileName);
  }
  setup::FARPROC GetProcAddress(setup::HMODULE module, const char* procName) override {
    setup::FARPROC p = real.GetProcAddress(module, procName);
    if (p) found.push_back(procName);
    return p;
  }
  setup::BOOL FreeLibrary(setup::HMODULE module) override {
    ++frees;
    return real.FreeLibrary(module);
  }
  setup::DWORD GetLastError() override { return real.GetLastError(); }

  setup::ISetupLibraryLoader& real = setup::DefaultSetupLibraryLoader();
  std::vector<std::string> loaded;
  std::vector<std::string> found;
  int frees = 0;
};

TEST(PresenceWin32, RealSetupLibraryIsLoadedByNameAndReleasedAfterEachTest) {
  ASSERT_EQ(::GetModuleHandleA("setupapi.dll"), nullptr) << "something else keeps setupapi.dll loaded";
  WatchingLoader loader;
  setup::SetSetupLibraryLoader(&loader);
  for (int n = 1; n <= 15; ++n) {
    ComPortPresent(n);
    EXPECT_EQ(SetupLibraryUseCount(), 0);
    EXPECT_EQ(::GetModuleHandleA("setupapi.dll"), nullptr) << "setupapi.dll stayed loaded after COM" << n;
  }
  setup::SetSetupLibraryLoader(nullptr);

  ASSERT_EQ(loader.loaded.size(), 15u);
  for (auto& name : loader.loaded) EXPECT_EQ(name, "SetupApi.dll");
  EXPECT_EQ(loader.frees, 15);
  std::vector<std::string> perTest(std::begin(setup::kSetupEntryNames), std::end(setup::kSetupEntryNames));
  ASSERT_EQ(loader.found.size(), 15 * perTest.size()) << "an entry point of setupapi.dll was not found";
  EXPECT_EQ(std::vector<std::string>(loader.found.begin(), loader.found.begin() + 5), perTest);
}

TEST(PresenceWin32, RealDefaultLoaderAnswersWithoutCrashing) {
  for (int n : {0, 1, 7, 15, -1}) {
    bool present = ComPortPresent(n);
    (void)present;
    EXPECT_EQ(SetupLibraryUseCount(), 0);
  }
}

}  // namespace
