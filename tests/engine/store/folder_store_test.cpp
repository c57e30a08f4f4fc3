#include "engine/store/folder_store.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ListDir;
using testing::ReadFileText;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

class FolderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = temp_.path() / "out";
    fs::create_directory(out_);
    const Status opened = FolderStore::Open(out_.string(), &store_);
    ASSERT_TRUE(opened.ok()) << opened.message();
  }
  std::string Join(const std::string& name) const {
    return (out_ / name).string();
  }

  ScopedTempDir temp_;
  fs::path out_;
  std::unique_ptr<FolderStore> store_;
};

TEST_F(FolderStoreTest, NewFileIsStoredOnlyWhereNoEntryOfItsNameIs) {
  WriteFileBytes(Join("file"), {'o', 'l', 'd'});
  fs::create_directory(Join("dir"));
  fs::create_symlink(temp_.Join("missing"), Join("dangling"));
  WriteFileBytes(temp_.Join("target"), {'t'});
  fs::create_symlink(temp_.Join("target"), Join("link"));
  ASSERT_EQ(::mkfifo(Join("fifo").c_str(), 0600), 0);
  for (const char* name : {"file", "dir", "dangling", "link", "fifo"}) {
    bool taken = false;
    const Status status = store_->StoreNew(name, "new", &taken);
    EXPECT_TRUE(status.ok()) << name << ": " << status.message();
    EXPECT_TRUE(taken) << name;
  }
  EXPECT_EQ(ReadFileText(Join("file")), "old");
  EXPECT_EQ(ReadFileText(temp_.Join("target")), "t");
  EXPECT_FALSE(fs::exists(temp_.Join("missing")));

  bool taken = true;
  ASSERT_TRUE(store_->StoreNew("fresh", "new", &taken).ok());
  EXPECT_FALSE(taken);
  EXPECT_EQ(ReadFileText(Join("fresh")), "new");
  EXPECT_THAT(ListDir(out_), ElementsAre("dangling", "dir", "fifo", "file",
                                         "fresh", "link"))
      << "no temporary name is left behind";
}

// Whatever stands at the name is replaced itself: a link is never written
// through, a pipe never opened.
TEST_F(FolderStoreTest, ReplacingPutsTheNewFileInPlaceOfTheEntryItself) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a file", [](const std::string& p) { WriteFileBytes(p, {'o', 'l', 'd'}); }},
      {"a link to a file outside",
       [this](const std::string& p) { fs::create_symlink(temp_.Join("target"), p); }},
      {"a dangling link",
       [this](const std::string& p) { fs::create_symlink(temp_.Join("missing"), p); }},
      {"a named pipe",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(temp_.Join("target"), {'t'});
    const std::string path = Join("X.cht.bak");
    fs::remove(path);
    c.plant(path);
    ASSERT_TRUE(store_->StoreReplacing("X.cht.bak", "new bytes").ok());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(ReadFileText(path), "new bytes");
    EXPECT_EQ(ReadFileText(temp_.Join("target")), "t");
    EXPECT_FALSE(fs::exists(temp_.Join("missing")));
    EXPECT_THAT(ListDir(out_), ElementsAre("X.cht.bak"));
  }
}

TEST_F(FolderStoreTest, ReplacingAFolderFailsAndLeavesIt) {
  fs::create_directory(Join("X.cht.bak"));
  WriteFileBytes(Join("X.cht.bak") + "/inside", {1});
  const Status status = store_->StoreReplacing("X.cht.bak", "new");
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr(testing::Quoted(Join("X.cht.bak"))));
  EXPECT_TRUE(fs::exists(Join("X.cht.bak") + "/inside"));
  EXPECT_THAT(ListDir(out_), ElementsAre("X.cht.bak"));
}

TEST_F(FolderStoreTest, MovingAsideKeepsTheEarlierEntryAsTheBackup) {
  const struct {
    const char* name;
    std::function<void()> plant;
    bool moved;
    std::string backup;  // what the backup holds after; empty: none
  } cases[] = {
      {"nothing there", [] {}, false, ""},
      {"a file",
       [this] { WriteFileBytes(Join("X.cht"), {'o', 'l', 'd'}); }, true, "old"},
      {"a file and an earlier backup",
       [this] {
         WriteFileBytes(Join("X.cht"), {'o', 'l', 'd'});
         WriteFileBytes(Join("X.cht.bak"), {'o', 'l', 'd', 'e', 'r'});
       },
       true, "old"},
      {"a link to a file outside",
       [this] { fs::create_symlink(temp_.Join("target"), Join("X.cht")); }, true, "t"},
      // As a run killed between keeping the file and replacing it leaves
      // them: the backup already is the earlier file.
      {"a file whose second name is the backup",
       [this] {
         WriteFileBytes(Join("X.cht"), {'o', 'l', 'd'});
         fs::create_hard_link(Join("X.cht"), Join("X.cht.bak"));
       },
       true, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out_);
    fs::create_directory(out_);
    ASSERT_TRUE(FolderStore::Open(out_.string(), &store_).ok());
    WriteFileBytes(temp_.Join("target"), {'t'});
    c.plant();
    bool moved = !c.moved;
    ASSERT_TRUE(store_->StoreMovingAside("X.cht", "X.cht.bak", "new", &moved).ok());
    EXPECT_EQ(moved, c.moved);
    EXPECT_FALSE(fs::is_symlink(Join("X.cht")));
    EXPECT_EQ(ReadFileText(Join("X.cht")), "new");
    EXPECT_EQ(ReadFileText(temp_.Join("target")), "t");
    if (c.backup.empty()) {
      EXPECT_THAT(ListDir(out_), ElementsAre("X.cht"));
    } else {
      EXPECT_THAT(ListDir(out_), ElementsAre("X.cht", "X.cht.bak"));
      EXPECT_EQ(ReadFileText(Join("X.cht.bak")), c.backup);
    }
  }
}

TEST_F(FolderStoreTest, PathIsTheFolderTheSeparatorAndTheName) {
  EXPECT_EQ(store_->PathOf("A.cht"), out_.string() + "/A.cht");
}

TEST(FolderStoreOpenTest, FolderThatCannotBeUsedIsNamedWithTheReason) {
  ScopedTempDir temp;
  WriteFileBytes(temp.Join("file"), {1});
  const struct {
    const char* name;
    std::string folder;
    std::string message;
  } cases[] = {
      {"missing", temp.Join("missing"),
       "output folder '" + temp.Join("missing") + "' does not exist"},
      {"a file", temp.Join("file"),
       "output folder '" + temp.Join("file") + "' is not a folder"},
      {"empty", "", "the output folder is empty"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<FolderStore> store;
    const Status status = FolderStore::Open(c.folder, &store);
    EXPECT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.message(), c.message) << c.name;
    EXPECT_EQ(store, nullptr) << c.name;
  }
}

TEST(FolderStoreWriteTest, FailedWriteLeavesNoFileAndNoTemporaryName) {
  // A file system of 64 KiB: a file larger than that cannot be written.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  ScopedTempDir temp;
  const std::string mount = temp.Join("small");
  fs::create_directory(mount);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + mount + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
  } unmount{mount};
  WriteFileBytes(mount + "/X.cht.bak", {'o', 'l', 'd'});
  std::unique_ptr<FolderStore> store;
  ASSERT_TRUE(FolderStore::Open(mount, &store).ok());

  const std::string big(1 << 20, 'x');
  bool taken = true;
  Status status = store->StoreNew("Y.cht", big, &taken);
  EXPECT_THAT(status.message(), HasSubstr("cannot write '" + mount + "/Y.cht'"));
  status = store->StoreReplacing("X.cht.bak", big);
  EXPECT_THAT(status.message(), HasSubstr("cannot write '" + mount + "/X.cht.bak'"));
  EXPECT_EQ(ReadFileText(mount + "/X.cht.bak"), "old")
      << "the earlier .bak stays until the new one is whole";
  EXPECT_THAT(ListDir(mount), ElementsAre("X.cht.bak"));
}

}  // namespace
}  // namespace tarn2lumora
