// The converter writing into the file systems that cheat folders live on,
// each mounted by the test through FUSE: an SD card's FAT and exFAT, a
// network share that has no unnamed files and reports a full disk only at
// close, a folder that ignores letter case, one without hard links or a
// rename that refuses to replace. Each test skips, saying why, where FUSE
// cannot be mounted (not root, no /dev/fuse).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/mounted_folder.h"
#include "tests/support/process_helpers.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testing::DatabaseBuilder;
using testing::FileSystem;
using testing::MountedFolder;
using testing::ProgramRun;
using testing::ReadFolder;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::StartedProgram;
using testing::WaitUntil;
using testing::WriteFileBytes;

// The names in `dir` that a run keeps only while it writes.
std::vector<std::string> TemporaryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : testing::ListDir(dir)) {
    if (name.find("tarn2lumora") != std::string::npos) names.push_back(name);
  }
  return names;
}

class FileSystemTest : public ::testing::Test {
 protected:
  // Mounts the file system, or skips the test.
  void Mount(FileSystem kind, const std::vector<std::string>& options = {}) {
    std::string why_not;
    mounted_ = MountedFolder::Mount(kind, temp_.path() / "fs", options, &why_not);
    if (mounted_ == nullptr) GTEST_SKIP() << why_not;
  }
  std::string out() const { return mounted_->path().string(); }
  std::string input() const { return temp_.Join("cheats.dat"); }

  ProgramRun Convert(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {input(), out()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(TARN2LUMORA_CLI_PATH, args, temp_.path());
  }

  ScopedTempDir temp_;
  std::unique_ptr<MountedFolder> mounted_;
};

// Three games; the contents of their files, as a run into a local folder
// gives them, are the reference.
DatabaseBuilder ThreeGames(const std::string& tag) {
  DatabaseBuilder db;
  db.Game("ABCD", 1, "first " + tag).Cheat("a", {1});
  db.Game("EFGH", 2, "second " + tag).Folder("f", 1).Cheat("b", {2, 3});
  db.Game("IJKL", 3, "third " + tag).Cheat("c", {4});
  return db;
}

struct Kind {
  const char* name;
  FileSystem kind;
  std::vector<std::string> options;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class EveryFileSystemTest : public FileSystemTest,
                            public ::testing::WithParamInterface<Kind> {};

// A first run, a second (to .bak) and a third with --replace give the
// files they give on a local disk, and leave no temporary name.
TEST_P(EveryFileSystemTest, RunsGiveTheFilesOfALocalDisk) {
  Mount(GetParam().kind, GetParam().options);
  const fs::path local = temp_.path() / "local";
  fs::create_directory(local);
  const std::vector<std::vector<std::string>> runs = {{}, {}, {"--replace"}};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    WriteFileBytes(input(), ThreeGames("run " + std::to_string(i)).Build());
    std::vector<std::string> args = {input(), local.string()};
    args.insert(args.end(), runs[i].begin(), runs[i].end());
    const ProgramRun reference =
        RunProgram(TARN2LUMORA_CLI_PATH, args, temp_.path());
    ASSERT_EQ(reference.exit_code, 0) << reference.err;

    const ProgramRun run = Convert(runs[i]);
    EXPECT_EQ(run.exit_code, 0) << "run " << i << ": " << run.err;
    EXPECT_THAT(run.err, IsEmpty()) << "run " << i;
  }
  EXPECT_EQ(ReadFolder(out()), ReadFolder(local))
      << "the .cht of the third run, the .bak of the first";
  EXPECT_THAT(TemporaryNames(out()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryFileSystemTest,
    ::testing::Values(
        Kind{"NetworkShare", FileSystem::kOddFolder, {}},
        Kind{"NoLinksNoRenameFlags", FileSystem::kOddFolder,
             {"--no-links", "--no-rename-flags"}},
        Kind{"FoldsCase", FileSystem::kOddFolder, {"--fold-case"}},
        Kind{"Fat", FileSystem::kFat, {}},
        Kind{"ExFat", FileSystem::kExFat, {}}),
    [](const ::testing::TestParamInfo<Kind>& kind) { return kind.param.name; });

// A share that finds its disk full tells only at close. The file it could
// not store is never named, the run fails naming it, and the files of
// before stay as they were, --replace or not.
TEST_F(FileSystemTest, FullDiskToldAtCloseFailsTheRunAndKeepsEarlierFiles) {
  Mount(FileSystem::kOddFolder, {"--full-at-close"});
  // The files of an earlier run, put in place past the share's faults.
  const std::map<std::string, std::string> earlier = {
      {"ABCD_00000001.cht", "earlier cht\r\n"},
      {"ABCD_00000001.cht.bak", "earlier bak\r\n"},
  };
  const fs::path backing = temp_.path() / "fs" / "backing";
  for (const auto& [name, text] : earlier) {
    WriteFileBytes(backing / name, {text.begin(), text.end()});
  }
  WriteFileBytes(input(), ThreeGames("new").Build());

  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--replace"}}) {
    const ProgramRun run = Convert(extra);
    const std::string what = extra.empty() ? "plain run" : "--replace";
    EXPECT_EQ(run.exit_code, 1) << what;
    EXPECT_THAT(run.err, AllOf(HasSubstr("ABCD_00000001.cht"),
                               HasSubstr("No space left on device")))
        << what;
    EXPECT_THAT(run.out, Not(HasSubstr("wrote"))) << what;
    EXPECT_EQ(ReadFolder(out()), earlier) << what;
  }
}

// In a folder that ignores letter case, games whose names differ only in
// case are one name: the later ones go where a repeated game goes, with a
// warning where one replaces another's file, and the user's file of before
// the run is never lost.
TEST_F(FileSystemTest, NamesOfOneLetterCaseAreRepeatsAndTheUsersFileStays) {
  Mount(FileSystem::kOddFolder, {"--fold-case"});
  DatabaseBuilder db;
  db.Game("ABCD", 1, "upper").Cheat("a", {1});
  db.Game("abcd", 1, "lower").Cheat("b", {2});
  db.Game("AbCd", 1, "mixed").Cheat("c", {3});
  WriteFileBytes(input(), db.Build());
  const std::string users = "the user's own cheats\r\n";

  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--replace"}}) {
    const std::string what = extra.empty() ? "plain run" : "--replace";
    fs::remove_all(out() + "/ABCD_00000001.cht");
    fs::remove_all(out() + "/ABCD_00000001.cht.bak");
    WriteFileBytes(out() + "/ABCD_00000001.cht", {users.begin(), users.end()});

    const ProgramRun run = Convert(extra);
    EXPECT_EQ(run.exit_code, 0) << what << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr("repeats an earlier game")) << what;
    std::vector<std::string> contents;
    for (const auto& [name, text] : ReadFolder(out())) contents.push_back(text);
    EXPECT_THAT(contents, Contains(users)) << what;
    EXPECT_THAT(TemporaryNames(out()), IsEmpty()) << what;
  }
}

// A database of many games, for runs long enough to be interrupted on a
// folder whose every write is slow.
std::vector<std::uint8_t> ManyGames() {
  DatabaseBuilder db;
  for (std::uint32_t i = 0; i < 400; ++i) {
    db.Game("SLOW", i, "game " + std::to_string(i)).Cheat("c", {i, i + 1});
  }
  return db.Build();
}

// Waits until the run has stored a few files, so that it is mid-run.
void WaitForFiles(const std::string& out) {
  WaitUntil([&] {
    std::size_t stored = 0;
    for (const std::string& name : testing::ListDir(out)) {
      stored += name.ends_with(".cht") ? 1 : 0;
    }
    return stored >= 3;
  });
}

// Ctrl+C, kill and a closed terminal end a run on a share without unnamed
// files: the files it wrote are whole, and no temporary file is left.
TEST_F(FileSystemTest, SignalsLeaveNoTemporaryFile) {
  Mount(FileSystem::kOddFolder, {"--slow-writes"});
  WriteFileBytes(input(), ManyGames());
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    for (const auto& name : testing::ListDir(out())) fs::remove(out() + "/" + name);
    StartedProgram converter(TARN2LUMORA_CLI_PATH, {input(), out()},
                             temp_.path());
    WaitForFiles(out());
    ASSERT_EQ(::kill(converter.pid(), sig), 0);
    const ProgramRun run = converter.Wait();
    EXPECT_EQ(run.signal, sig) << strsignal(sig);
    EXPECT_THAT(TemporaryNames(out()), IsEmpty()) << strsignal(sig);
    for (const auto& [name, text] : ReadFolder(out())) {
      EXPECT_THAT(text, HasSubstr("[GameInfo]")) << name << " is whole";
    }
  }
}

// A run killed outright leaves its temporary files; the next run into the
// folder removes them, but keeps a user's file of a like name and the
// temporary file of a run that is still alive.
TEST_F(FileSystemTest, NextRunRemovesWhatAKilledRunLeft) {
  Mount(FileSystem::kOddFolder, {"--slow-writes"});
  WriteFileBytes(input(), ManyGames());
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 5 && left.empty(); ++attempt) {
    StartedProgram converter(TARN2LUMORA_CLI_PATH, {input(), out()},
                             temp_.path());
    WaitForFiles(out());
    ASSERT_EQ(::kill(converter.pid(), SIGKILL), 0);
    converter.Wait();
    // The file system may still be making what the run asked for before
    // it died (a write takes it 20 ms).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    left = TemporaryNames(out());
  }
  ASSERT_THAT(left, Not(IsEmpty())) << "a killed run left no temporary file";
  // ".tarn2lumora-TAG-PID-NUMBER.tmp"
  const std::string& killed = left[0];
  const std::size_t tag_at = killed.find('-') + 1;
  const std::size_t pid_at = killed.find('-', tag_at) + 1;
  const std::size_t number_at = killed.find('-', pid_at) + 1;
  ASSERT_THAT(killed, StartsWith(".tarn2lumora-"));
  ASSERT_NE(number_at, 0u);
  const std::string head = killed.substr(0, pid_at);  // up to the pid
  const std::string pid = killed.substr(pid_at, number_at - 1 - pid_at);
  const std::string number = killed.substr(number_at, 16);

  // The name of a run still alive (this test's process), and names of the
  // killed run that are not, to the letter, the converter's: a user's.
  std::string upper = number;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  std::vector<std::string> kept = {
      head + std::to_string(::getpid()) + "-" + number + ".tmp",
      ".tarn2lumora-notes.tmp",
      "tarn2lumora-1-2.tmp",
      head + "+" + pid + "-" + number + ".tmp",
      head + " " + pid + "-" + number + ".tmp",
      head + "0" + pid + "-" + number + ".tmp",
      head + pid + "-" + number.substr(1) + ".tmp",
      head + pid + "-" + number + ".tmp.cht",
  };
  if (upper != number) kept.push_back(head + pid + "-" + upper + ".tmp");
  for (const std::string& name : kept) WriteFileBytes(out() + "/" + name, {'u'});

  WriteFileBytes(input(), ThreeGames("after").Build());
  const ProgramRun run = Convert();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TemporaryNames(out()), expected);
}

// An enciphered database on a folder that cannot be written (a CD, a share
// that may only be read) is deciphered into a temporary file of ours, which
// the run removes and its summary names; a listing does the same.
TEST_F(FileSystemTest, EncipheredDatabaseOnAReadOnlyFolderIsDecipheredIntoATemporaryFile) {
  const fs::path backing = temp_.path() / "fs" / "backing";
  fs::create_directories(backing);
  WriteFileBytes(temp_.path() / "plain.dat", ThreeGames("ro").Build());
  const ProgramRun enciphered =
      RunProgram(TARNCRYPT_PATH, {"-e", "plain.dat", (backing / "in.dat").string()},
                 temp_.path());
  ASSERT_EQ(enciphered.exit_code, 0) << enciphered.err;
  Mount(FileSystem::kOddFolder, {"--read-only"});
  if (HasFatalFailure() || IsSkipped()) return;
  const fs::path tmp = temp_.path() / "tmp";
  fs::create_directory(tmp);
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_tmpdir = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const std::string in = (mounted_->path() / "in.dat").string();
  fs::create_directory(temp_.path() / "out");
  const ProgramRun run = RunProgram(TARN2LUMORA_CLI_PATH, {in, "out"}, temp_.path());
  const ProgramRun listing = RunProgram(TARN2LUMORA_CLI_PATH, {"--list", in}, temp_.path());
  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("wrote 3 games into 'out'"));
  EXPECT_THAT(run.out, HasSubstr("; deciphered into a temporary file, since the database's "
                                 "folder cannot be written, and that file removed"));
  EXPECT_EQ(testing::ListDir(temp_.path() / "out").size(), 3u);
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  EXPECT_THAT(listing.out, HasSubstr("first ro"));
  EXPECT_THAT(testing::ListDir(tmp), IsEmpty()) << "the temporary copy is left";
  EXPECT_THAT(testing::ListDir(mounted_->path()), ::testing::ElementsAre("in.dat"));

  // A copy that cannot be removed (here the program left a folder that
  // holds a file in its place) is named in the error.
  const std::string odd = testing::WriteScript(
      temp_.path() / "leaves-a-folder", "mkdir \"$3\" && : > \"$3/x\"");
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const ProgramRun failed = RunProgram(
      TARN2LUMORA_CLI_PATH, {"--decipher-program", odd, in, "out"}, temp_.path());
  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(failed.exit_code, 1);
  const std::vector<std::string> left = testing::ListDir(tmp);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_THAT(failed.err, HasSubstr("cannot remove the temporary deciphered copy '" +
                                    (tmp / left[0]).string() + "'"));
  fs::remove_all(tmp / left[0]);

  // Ended by a signal while the copy is there and the program still runs,
  // the run removes the copy first.
  std::string body = "\"";
  body.append(TARNCRYPT_PATH).append("\" \"$@\" && : > \"");
  body.append((temp_.path() / "deciphered").string()).append("\" && exec sleep 600");
  const std::string slow =
      testing::WriteScript(temp_.path() / "deciphers-then-waits", body);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  StartedProgram interrupted(TARN2LUMORA_CLI_PATH, {"--decipher-program", slow, in, "out"},
                             temp_.path());
  if (saved != nullptr) {
    ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // The copies in `tmp`, where the test's capture of the program's output
  // lies too.
  const auto copies = [&] {
    std::vector<std::string> names = testing::ListDir(tmp);
    std::erase_if(names, [](const std::string& name) {
      return name.size() < 8 || name.substr(name.size() - 8) != ".dat.out";
    });
    return names;
  };
  WaitUntil([&] { return fs::exists(temp_.path() / "deciphered"); });
  ASSERT_THAT(copies(), ::testing::SizeIs(1)) << "the copy is there";
  ::kill(interrupted.pid(), SIGTERM);
  const ProgramRun ended = interrupted.Wait();
  EXPECT_EQ(ended.signal, SIGTERM);
  EXPECT_THAT(copies(), IsEmpty()) << "the temporary copy is left";
}

}  // namespace
}  // namespace tarn2lumora
