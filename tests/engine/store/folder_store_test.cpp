#include "engine/store/folder_store.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/folder_calls.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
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

// The entries of the folder with their inode numbers and change times: a
// file left as it is keeps both.
std::vector<std::string> Stamps(const fs::path& dir) {
  std::vector<std::string> stamps;
  for (const std::string& name : ListDir(dir)) {
    struct stat info;
    if (::lstat((dir / name).c_str(), &info) != 0) continue;
    stamps.push_back(name + " " + std::to_string(info.st_ino) + " " +
                     std::to_string(info.st_ctim.tv_sec) + "." +
                     std::to_string(info.st_ctim.tv_nsec));
  }
  return stamps;
}

// `prefix` and the number `n`. (Not "text" + std::to_string(n): GCC 12
// warns of that falsely.)
std::string Numbered(const char* prefix, int n) {
  std::string text = prefix;
  text += std::to_string(n);
  return text;
}

// Sets a fault for as long as it lives.
struct ScopedFault {
  explicit ScopedFault(FolderFault fault) { SetFolderFault(std::move(fault)); }
  ~ScopedFault() { SetFolderFault(nullptr); }
};

// Every call that would write, name or remove anything fails: a store that
// succeeds under it has written nothing.
SystemError NothingWritten(FolderCall call, const std::string&) {
  switch (call) {
    case FolderCall::kLook:
    case FolderCall::kRead:
      return 0;
    default:
      return EROFS;
  }
}

// What the files hold already decides whether anything is written; only a
// regular file, never followed through a link, can hold the new bytes.
TEST_F(FolderStoreTest, FilesThatHoldTheNewBytesAreLeftAsTheyAre) {
  enum Way { kReplace, kElseBackup };
  const auto file = [this](const char* name, const char* text) {
    return [this, name, text] {
      const std::string bytes = text;
      WriteFileBytes(Join(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
  };
  const auto link = [this](const char* name) {
    return [this, name] { fs::create_symlink(temp_.Join("target"), Join(name)); };
  };
  const auto fifo = [this](const char* name) {
    return [this, name] { ASSERT_EQ(::mkfifo(Join(name).c_str(), 0600), 0); };
  };
  const struct {
    const char* name;
    Way way;
    std::vector<std::function<void()>> plant;
    bool unchanged;
    bool at_backup;  // where the bytes are, or went
  } cases[] = {
      {"replace: the .cht holds them", kReplace, {file("X.cht", "new")}, true, false},
      {"replace: the .cht holds them, a .bak of other bytes", kReplace,
       {file("X.cht", "new"), file("X.cht.bak", "older")}, true, false},
      {"replace: the .cht holds others of the same size", kReplace, {file("X.cht", "old")},
       false, false},
      {"replace: the .cht holds them and more", kReplace, {file("X.cht", "news")}, false,
       false},
      {"replace: a link to a file that holds them", kReplace, {link("X.cht")}, false, false},
      {"replace: a pipe", kReplace, {fifo("X.cht")}, false, false},
      {"replace: only the .bak holds them", kReplace,
       {file("X.cht", "old"), file("X.cht.bak", "new")}, false, false},
      {"else backup: the .bak holds them", kElseBackup,
       {file("X.cht", "old"), file("X.cht.bak", "new")}, true, true},
      {"else backup: the .cht holds them, no .bak", kElseBackup, {file("X.cht", "new")}, true,
       false},
      {"else backup: the .cht holds them, a .bak of others", kElseBackup,
       {file("X.cht", "new"), file("X.cht.bak", "old")}, false, true},
      {"else backup: the .cht holds them, a pipe at the .bak", kElseBackup,
       {file("X.cht", "new"), fifo("X.cht.bak")}, false, true},
      {"else backup: a link at the .bak to a file that holds them", kElseBackup,
       {file("X.cht", "old"), link("X.cht.bak")}, false, true},
      {"else backup: only a .bak that holds them", kElseBackup, {file("X.cht.bak", "new")},
       false, false},
  };
  for (const bool warm : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (warm ? ", looked at first" : ", written first"));
      fs::remove_all(out_);
      fs::create_directory(out_);
      WriteFileBytes(temp_.Join("target"), {'n', 'e', 'w'});
      // What the folder holds when the store opens it, as at a run's start.
      for (const auto& plant : c.plant) plant();
      if (warm) WriteFileBytes(Join("W.cht"), {'w'});
      ASSERT_TRUE(FolderStore::Open(out_.string(), &store_).ok());
      if (warm) {
        // A name found taken: the next store looks at its name first.
        bool at_backup = false;
        bool unchanged = false;
        ASSERT_TRUE(store_
                        ->StoreNewElseReplacingIfChanged("W.cht", "W.cht.bak", "w", &at_backup,
                                                         &unchanged)
                        .ok());
        ASSERT_TRUE(unchanged);
      }
      const std::vector<std::string> before = Stamps(out_);

      bool unchanged = !c.unchanged;
      bool placed = false;
      Status status;
      {
        std::unique_ptr<ScopedFault> fault;
        // Looked at first, nothing is written; written first, the new file
        // is made but never named.
        if (c.unchanged && warm) fault = std::make_unique<ScopedFault>(NothingWritten);
        status = c.way == kReplace
                     ? store_->StoreMovingAsideIfChanged("X.cht", "X.cht.bak", "new", &placed,
                                                         &unchanged)
                     : store_->StoreNewElseReplacingIfChanged("X.cht", "X.cht.bak", "new",
                                                              &placed, &unchanged);
      }
      ASSERT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(unchanged, c.unchanged);
      EXPECT_THAT(store_->Finish(), IsEmpty());
      EXPECT_EQ(ReadFileText(temp_.Join("target")), "new");
      if (c.unchanged) {
        EXPECT_EQ(placed, c.at_backup);
        EXPECT_EQ(Stamps(out_), before) << "touched";
      } else {
        const std::string at = c.at_backup ? "X.cht.bak" : "X.cht";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Join(at))));
        EXPECT_EQ(ReadFileText(Join(at)), "new");
      }
    }
  }
}

// A .bak is looked for only where the folder's listing, when the store
// opened it, showed one, or where a store has filled it since: one that
// this store wrote is found and left as it is; one that another run puts
// there later is as if it came after this run.
TEST_F(FolderStoreTest, ABackupIsLookedForWhereTheListingOrAStoreMadeOne) {
  const auto store = [this](const char* bytes, bool* at_backup, bool* unchanged,
                            const char* name = "X.cht", const char* backup = "X.cht.bak") {
    return store_->StoreNewElseReplacingIfChanged(name, backup, bytes, at_backup, unchanged);
  };
  // A name found taken, so that the next store looks before it writes.
  const auto warm = [this, &store] {
    WriteFileBytes(Join("W.cht"), {'w'});
    bool at_backup = false;
    bool unchanged = false;
    ASSERT_TRUE(store("w", &at_backup, &unchanged, "W.cht", "W.cht.bak").ok());
    ASSERT_TRUE(unchanged);
  };
  for (const bool first_run : {true, false}) {
    SCOPED_TRACE(first_run ? "a .bak written by this store" : "a .bak there at the start");
    fs::remove_all(out_);
    fs::create_directory(out_);
    WriteFileBytes(Join("X.cht"), {'o', 'l', 'd'});
    if (!first_run) WriteFileBytes(Join("X.cht.bak"), {'n', 'e', 'w'});
    ASSERT_TRUE(FolderStore::Open(out_.string(), &store_).ok());
    warm();
    bool at_backup = false;
    bool unchanged = true;
    if (first_run) {
      ASSERT_TRUE(store("new", &at_backup, &unchanged).ok());
      EXPECT_FALSE(unchanged);
      EXPECT_TRUE(at_backup);
    }
    const std::vector<std::string> before = Stamps(out_);
    {
      ScopedFault fault(NothingWritten);
      ASSERT_TRUE(store("new", &at_backup, &unchanged).ok());
    }
    EXPECT_TRUE(unchanged);
    EXPECT_TRUE(at_backup);
    EXPECT_EQ(Stamps(out_), before) << "touched";
    EXPECT_THAT(store_->Finish(), IsEmpty());
  }
  // Put there by another run after this store listed the folder: the .cht
  // that holds the new bytes is left, and so is that .bak.
  fs::remove_all(out_);
  fs::create_directory(out_);
  WriteFileBytes(Join("X.cht"), {'n', 'e', 'w'});
  ASSERT_TRUE(FolderStore::Open(out_.string(), &store_).ok());
  warm();
  WriteFileBytes(Join("X.cht.bak"), {'o', 't', 'h', 'e', 'r'});
  const std::vector<std::string> before = Stamps(out_);
  bool at_backup = true;
  bool unchanged = false;
  {
    ScopedFault fault(NothingWritten);
    ASSERT_TRUE(store("new", &at_backup, &unchanged).ok());
  }
  EXPECT_TRUE(unchanged);
  EXPECT_FALSE(at_backup);
  EXPECT_EQ(Stamps(out_), before) << "touched";
}

// A file larger than one read is compared to its end: the same bytes are
// left as they are, a difference in the last byte is not missed.
TEST_F(FolderStoreTest, LargeFilesAreComparedToTheirLastByte) {
  std::string bytes(200 * 1024 + 7, 'x');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  std::string differing = bytes;
  differing.back() = '!';
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same bytes" : "the last byte differs");
    const std::string& earlier = same ? bytes : differing;
    WriteFileBytes(Join("X.cht"), std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
    bool moved = false;
    bool unchanged = !same;
    ASSERT_TRUE(
        store_->StoreMovingAsideIfChanged("X.cht", "X.cht.bak", bytes, &moved, &unchanged).ok());
    EXPECT_EQ(unchanged, same);
    EXPECT_EQ(ReadFileText(Join("X.cht")), bytes);
    EXPECT_EQ(fs::exists(Join("X.cht.bak")), !same);
    fs::remove(Join("X.cht.bak"));
  }
}

// Each call of a changed file's store fails in turn: the earlier .cht is at
// its name throughout and after, whole; the .bak is whole, the earlier one
// or the earlier .cht; the new file is whole at its name or absent; and no
// temporary name stays unless its removal failed, when a warning names it.
TEST_F(FolderStoreTest, ChangedFileKeepsEveryPromiseUnderEachFailingCall) {
  const FolderCall kinds[] = {FolderCall::kCreate, FolderCall::kWrite, FolderCall::kClose,
                              FolderCall::kLink,   FolderCall::kRename, FolderCall::kLook,
                              FolderCall::kRead};
  enum Way { kReplace, kElseBackup };
  for (const Way way : {kReplace, kElseBackup}) {
    for (const bool warm : {false, true}) {
     for (const bool removals_fail : {false, true}) {
      for (const FolderCall kind : kinds) {
        // The nth call of the kind fails, for every n that the store makes.
        for (int nth = 1;; ++nth) {
          SCOPED_TRACE(Numbered("way ", way) + (warm ? ", looked at first" : "") +
                       (removals_fail ? ", every removal failing" : "") +
                       Numbered(", call kind ", static_cast<int>(kind)) +
                       Numbered(", call ", nth));
          fs::remove_all(out_);
          fs::create_directory(out_);
          ASSERT_TRUE(FolderStore::Open(out_.string(), &store_).ok());
          if (warm) {
            WriteFileBytes(Join("W.cht"), {'w'});
            bool at_backup = false;
            bool unchanged = false;
            ASSERT_TRUE(store_
                            ->StoreNewElseReplacingIfChanged("W.cht", "W.cht.bak", "w",
                                                             &at_backup, &unchanged)
                            .ok());
            ASSERT_TRUE(unchanged);
          }
          // Of the same size as the new file, so that it is read too.
          WriteFileBytes(Join("X.cht"), {'o', 'l', 'd'});
          WriteFileBytes(Join("X.cht.bak"), {'o', 'l', 'd', 'e', 'r'});

          std::atomic<int> seen{0};
          std::atomic<bool> failed{false};
          std::atomic<bool> cht_missing{false};
          Status status;
          bool placed = false;
          bool unchanged = false;
          std::vector<std::string> warnings;
          {
            // Still set when the store is finished, which tries the
            // removals once more.
            ScopedFault fault([&](FolderCall call, const std::string&) -> SystemError {
              if (!fs::exists(fs::symlink_status(Join("X.cht")))) cht_missing = true;
              if (call == FolderCall::kRemove && removals_fail) return EPERM;
              if (call != kind || ++seen != nth) return 0;
              failed = true;
              return EIO;
            });
            status = way == kReplace
                         ? store_->StoreMovingAsideIfChanged("X.cht", "X.cht.bak", "new",
                                                             &placed, &unchanged)
                         : store_->StoreNewElseReplacingIfChanged("X.cht", "X.cht.bak", "new",
                                                                  &placed, &unchanged);
            warnings = store_->Finish();
          }
          if (!failed) break;  // every call of the kind has failed once
          EXPECT_FALSE(unchanged);
          EXPECT_FALSE(cht_missing) << "the .cht was gone for a moment";

          std::vector<std::string> files;
          std::vector<std::string> left;
          for (const std::string& name : ListDir(out_)) {
            (name.rfind(".tarn2lumora-", 0) == 0 ? left : files).push_back(name);
          }
          const std::vector<std::string> expected =
              warm ? std::vector<std::string>{"W.cht", "X.cht", "X.cht.bak"}
                   : std::vector<std::string>{"X.cht", "X.cht.bak"};
          EXPECT_EQ(files, expected);
          const std::string cht = ReadFileText(Join("X.cht"));
          const std::string bak = ReadFileText(Join("X.cht.bak"));
          if (way == kReplace) {
            if (status.ok()) {
              EXPECT_EQ(cht, "new");
              EXPECT_EQ(bak, "old");
            } else {
              EXPECT_EQ(cht, "old");
              EXPECT_TRUE(bak == "old" || bak == "older") << bak;
            }
          } else {
            EXPECT_EQ(cht, "old");
            EXPECT_EQ(bak, status.ok() ? "new" : "older");
          }
          if (!status.ok()) {
            EXPECT_THAT(status.message(), HasSubstr(out_.string() + "/X.cht"));
          }
          // A temporary name stays only where its removal failed, and each
          // that stays is named.
          if (!removals_fail) {
            EXPECT_THAT(left, IsEmpty());
          }
          EXPECT_EQ(warnings.size(), left.size());
          for (const std::string& name : left) {
            EXPECT_THAT(warnings, ::testing::Contains(HasSubstr(
                                      "cannot remove the temporary file '" +
                                      (out_ / name).string() + "'")));
          }
        }
      }
     }
    }
  }
}

// The file made to learn whether the folder tells letter case apart is
// removed at once; should that fail, it is named.
TEST_F(FolderStoreTest, CaseProbeThatCannotBeRemovedIsNamedInAWarning) {
  fs::remove_all(out_);
  fs::create_directory(out_);
  ScopedFault fault([](FolderCall call, const std::string&) -> SystemError {
    return call == FolderCall::kRemove ? EPERM : 0;
  });
  ASSERT_TRUE(FolderStore::Open(out_.string(), &store_).ok());
  const std::vector<std::string> left = ListDir(out_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_THAT(store_->Finish(),
              ElementsAre("cannot remove the temporary file '" + (out_ / left[0]).string() +
                          "': " + std::strerror(EPERM)));
  EXPECT_THAT(store_->Finish(), IsEmpty()) << "each warning is told once";
}

// Two runs that update one folder at once each keep the earlier file aside
// for every name; when both keep the same file, one's rename of its second
// name onto the .bak does nothing. Neither leaves a temporary name, and
// every file is whole.
TEST(FolderStoreConcurrentTest, TwoStoresReplacingInOneFolderLeaveNoTemporaryName) {
  ScopedTempDir temp;
  const fs::path out = temp.path() / "out";
  fs::create_directory(out);
  constexpr int kNames = 300;
  const std::string bytes[] = {"old", "first run", "second run"};
  for (int i = 0; i < kNames; ++i) {
    WriteFileBytes((out / (Numbered("G", i) + ".cht")).string(), {'o', 'l', 'd'});
  }
  std::unique_ptr<FolderStore> stores[2];
  ASSERT_TRUE(FolderStore::Open(out.string(), &stores[0]).ok());
  ASSERT_TRUE(FolderStore::Open(out.string(), &stores[1]).ok());
  std::atomic<int> ready{0};
  std::vector<std::string> failures[2];
  const auto run = [&](int which) {
    ++ready;
    while (ready < 2) {
    }
    for (int i = 0; i < kNames; ++i) {
      const std::string name = Numbered("G", i) + ".cht";
      bool moved = false;
      bool unchanged = false;
      const Status status = stores[which]->StoreMovingAsideIfChanged(
          name, name + ".bak", bytes[1 + which], &moved, &unchanged);
      if (!status.ok()) failures[which].push_back(status.message());
    }
  };
  std::thread second(run, 1);
  run(0);
  second.join();
  EXPECT_THAT(failures[0], IsEmpty());
  EXPECT_THAT(failures[1], IsEmpty());
  EXPECT_THAT(stores[0]->Finish(), IsEmpty());
  EXPECT_THAT(stores[1]->Finish(), IsEmpty());

  const std::vector<std::string> names = ListDir(out);
  EXPECT_EQ(names.size(), 2u * kNames);
  for (const std::string& name : names) {
    ASSERT_EQ(name.rfind(".tarn2lumora-", 0), std::string::npos) << name << " was left";
    const std::string text = ReadFileText((out / name).string());
    EXPECT_TRUE(text == bytes[0] || text == bytes[1] || text == bytes[2]) << name << ": " << text;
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
