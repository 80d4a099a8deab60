// The fuzzers' scratch folders: a folder goes only when no process holds it,
// whatever its name says, so fuzzers started side by side never take each
// other's files away.
#include "fuzz/scratch_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/app/test_dir.h"

namespace {

namespace fs = std::filesystem;
using fuzzing::ScratchFolder;

const std::string kPrefix = "ddsdial-fuzz-t-";

std::set<std::string> Folders(const fs::path& base) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(base)) out.insert(e.path().filename().string());
  return out;
}

// A folder of the kind a fuzzer leaves, its lock file in it.
fs::path Plant(const fs::path& base, const std::string& suffix) {
  fs::path dir = base / (kPrefix + suffix);
  fs::create_directory(dir);
  std::ofstream(ScratchFolder::LockFile(dir)) << "";
  std::ofstream(dir / "settings.ini") << "F= 3.   .   \r\n";
  return dir;
}

TEST(ScratchFolder, AFolderWhoseLockIsHeldStaysWhateverItsNameSays) {
  testing_support::TestDir base;
  // Named as the old folders were, after a process number nobody has now:
  // its owner is alive all the same, and holds the lock.
  const fs::path held = Plant(base.path(), "999999999");
  const int lock = ::open(ScratchFolder::LockFile(held).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const fs::path left = Plant(base.path(), "left");
  // One that is being made: no lock file yet.
  fs::create_directory(base.File(kPrefix + "new"));
  {
    ScratchFolder folder("t", base.path());
    EXPECT_TRUE(fs::exists(held / "settings.ini"));
    EXPECT_FALSE(fs::exists(left)) << "nobody holds it";
    EXPECT_TRUE(fs::exists(base.File(kPrefix + "new")));
    EXPECT_TRUE(fs::is_directory(folder.Dir()));
    EXPECT_EQ(folder.Dir().parent_path(), fs::path(base.path()).parent_path());
    ScratchFolder second("t", base.path());
    EXPECT_NE(second.Dir(), folder.Dir());
    EXPECT_TRUE(fs::exists(folder.Dir())) << "a folder of this process is held too";
  }
  EXPECT_EQ(Folders(base.path()), (std::set<std::string>{kPrefix + "999999999", kPrefix + "new"}));
  ::close(lock);
}

TEST(ScratchFolder, AKilledFuzzersFolderGoesWithTheNextStartAndOnlyThen) {
  testing_support::TestDir base;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ScratchFolder folder("t", base.path());
    const char ok = 'y';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  const std::set<std::string> childs = Folders(base.path());
  ASSERT_EQ(childs.size(), 1u);
  {
    ScratchFolder mine("t", base.path());
    EXPECT_EQ(Folders(base.path()).size(), 2u) << "the running fuzzer keeps its folder";
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(Folders(base.path()), childs) << "a killed fuzzer removes nothing";
  ScratchFolder next("t", base.path());
  EXPECT_EQ(Folders(base.path()), (std::set<std::string>{next.Dir().filename().string()}));
}

}  // namespace
