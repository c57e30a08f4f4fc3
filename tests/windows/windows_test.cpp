// The converter and tarncrypt as Windows programs, end to end on real files:
// the Windows name rules, names taken in any letter case, the same bytes as
// everywhere, UTF-16 paths in any script, drive-relative and long paths,
// the deciphering program started through the system, and what a program
// ended outright leaves behind.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/io/files.h"
#include "engine/run/pipeline.h"
#include "engine/store/cheat_file_store.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"
#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/tarncrypt/cipher.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::DatabaseBuilder;
using testing::ProgramRun;
using testing::ReadFileText;
using testing::RunProgram;
using testing::ScopedCurrentDir;
using testing::ScopedTempDir;
using testing::StartedProgram;
using testing::WriteFileBytes;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The entries of `dir` by their UTF-16 names, sorted.
std::vector<std::wstring> WideNames(const fs::path& dir) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The cheat files a conversion makes, computed in memory: the bytes every
// system must write.
std::map<std::string, std::string> InMemory(const std::vector<std::uint8_t>& database) {
  MemoryStore store;
  const ConversionResult result = ConvertDatabase(database, store, nullptr);
  EXPECT_TRUE(result.ok()) << result.error.message();
  return store.files();
}

std::string CliPath() { return TARN2LUMORA_CLI_PATH; }

// The names the programs give a file while they write it: the converter's in
// the output folder, tarncrypt's beside its output.
bool IsConverterTempName(const std::wstring& name) {
  return name.starts_with(L".tarn2lumora-") && name.ends_with(L".tmp");
}
bool IsTarncryptTempName(const std::wstring& name) {
  return name.find(L".tarncrypt-") != std::wstring::npos;
}

// The entries of `dir` whose names `wanted` picks; empty when none (or when
// the folder cannot be read).
std::vector<std::wstring> NamesIn(const fs::path& dir,
                                  const std::function<bool(const std::wstring&)>& wanted) {
  std::vector<std::wstring> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::wstring name = it->path().filename().wstring();
    if (wanted(name)) names.push_back(name);
  }
  return names;
}

// Watches `dir` until an entry that `wanted` picks appears and has bytes in
// it (it is being written), then ends `program` outright, as Task Manager or
// a debugger would (TerminateProcess), and waits until it has ended.
// Returns false, and ends it all the same, when the program ends first or
// nothing shows within a minute.
bool KillWhenSeen(const StartedProgram& program, const fs::path& dir,
                  const std::function<bool(const std::wstring&)>& wanted) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     static_cast<DWORD>(program.pid()));
  if (process == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  bool seen = false;
  while (!seen && WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline) {
    for (const std::wstring& name : NamesIn(dir, wanted)) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (GetFileAttributesExW((dir / name).c_str(), GetFileExInfoStandard, &data) &&
          (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0)) {
        seen = true;
      }
    }
  }
  TerminateProcess(process, 9);
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
  return seen;
}

// What `wanted` picks in `dir` once the system has had a few seconds to
// close what an ended process held: empty when it all went.
std::vector<std::wstring> NamesLeft(const fs::path& dir,
                                    const std::function<bool(const std::wstring&)>& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::wstring> names;
  while (!(names = NamesIn(dir, wanted)).empty() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return names;
}

// What `wanted` picks in `dir`, once the system has had time to remove what
// an ended process held, that holds part of a file. An empty file is not:
// one made in the instant before it was told to remove it should the
// process end. Nor is a whole one (`whole` tells), in the instant before
// it would have been named. The next run removes both.
std::vector<std::wstring> PartialFilesLeft(
    const fs::path& dir, const std::function<bool(const std::wstring&)>& wanted,
    const std::function<bool(const std::string&)>& whole) {
  std::vector<std::wstring> partial;
  for (const std::wstring& name : NamesLeft(dir, wanted)) {
    const std::string bytes = ReadFileText(dir / name);
    if (!bytes.empty() && !whole(bytes)) partial.push_back(name);
  }
  return partial;
}

// A database of `games` games whose cheat files are a few megabytes each,
// all of one size, so that a program spends most of its time writing them.
std::vector<std::uint8_t> LargeDatabase(std::uint32_t games) {
  const std::vector<std::uint32_t> words(1u << 18, 0x12345678);
  DatabaseBuilder db;
  for (std::uint32_t id = 1; id <= games; ++id) db.Game("BIGG", id, "large").Cheat("c", words);
  return db.Build();
}

std::vector<std::uint8_t> Enciphered(std::vector<std::uint8_t> plain) {
  std::string error;
  EXPECT_TRUE(tarncrypt::Encipher(plain, &error)) << error;
  return plain;
}

// A file opened as a live run holds the file it writes: a handle with leave
// to delete it, shared with the run's own second handle.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr)) {}
  ~HeldFile() {
    if (ok()) CloseHandle(handle_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// True when `path` names a file that is not about to go: it can be opened
// (a file whose deletion is pending cannot).
bool StandsAndStays(const fs::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

class WindowsTest : public ::testing::Test {
 protected:
  fs::path Dir(const std::wstring& name) {
    const fs::path dir = temp_.path() / name;
    fs::create_directories(dir);
    return dir;
  }

  ProgramRun Convert(const std::vector<std::string>& args) {
    return RunProgram(CliPath(), args, temp_.path());
  }

  ScopedTempDir temp_;
};

// A game code's bytes on Windows: the forbidden ones become "_", those from
// 0x80 are the ANSI code page's characters, here Windows-1252's, written
// out by hand from its table.
TEST_F(WindowsTest, FileNamesFollowTheWindowsNameRules) {
  if (GetACP() != 1252) GTEST_SKIP() << "the expected names are Windows-1252's";
  const struct {
    std::string code;
    std::wstring name;
  } games[] = {
      {"A<B>", L"A_B_"},
      {"C:D*", L"C_D_"},
      {"E\"F|", L"E_F_"},
      {"G?H/", L"G_H_"},
      {std::string("I\\\x01\x1f", 4), L"I___"},
      {"\xe9T\x80Z", L"\u00e9T\u20acZ"},
      {"\xc4\xd6\xdc\xdf", L"\u00c4\u00d6\u00dc\u00df"},
  };
  DatabaseBuilder db;
  std::uint32_t id = 1;
  for (const auto& game : games) db.Game(game.code, id++, "g").Cheat("c", {1});
  const std::vector<std::uint8_t> database = db.Build();
  WriteFileBytes(temp_.path() / "in.dat", database);
  const fs::path out = Dir(L"out");

  const ProgramRun run = Convert({"in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  std::vector<std::wstring> expected;
  id = 1;
  for (const auto& game : games) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"_%08x.cht", id++);
    expected.push_back(game.name + suffix);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(WideNames(out), expected);
}

TEST_F(WindowsTest, CheatFilesHoldTheSameBytesAsEverywhere) {
  DatabaseBuilder db;
  db.Game("ABCD", 0x2a1f, "Sample\nGame")
      .Folder("Items", 2)
      .Cheat("Max HP", {0x02001234, 0x000003e7})
      .Cheat("[Moon] jump", {0})
      .Game("EFGH", 1, "Other")
      .Folder("F", 0, "note")
      .Cheat("b", {});
  const std::vector<std::uint8_t> database = db.Build();
  WriteFileBytes(temp_.path() / "in.dat", database);
  const fs::path out = Dir(L"out");

  const ProgramRun run = Convert({"in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const std::map<std::string, std::string> expected = InMemory(database);
  ASSERT_EQ(expected.size(), 2u);
  for (const auto& [name, bytes] : expected) {
    EXPECT_EQ(ReadFileText(out / name), bytes) << name;
  }
}

// Case-insensitive names: a file that stands at a name in another letter
// case, and a game whose code repeats an earlier one's in another case.
TEST_F(WindowsTest, ANameTakenInAnyLetterCaseIsTaken) {
  if (GetACP() != 1252) GTEST_SKIP() << "the expected names are Windows-1252's";
  DatabaseBuilder db;
  db.Game("ABCD", 1, "first").Cheat("a", {1});
  db.Game("abcd", 1, "repeat in lower case").Cheat("b", {2});
  db.Game("\xe9XYZ", 2, "e acute").Cheat("c", {3});
  db.Game("\xc9XYZ", 2, "E acute").Cheat("d", {4});
  db.Game("MINE", 3, "the user's own").Cheat("e", {5});
  const std::vector<std::uint8_t> database = db.Build();
  WriteFileBytes(temp_.path() / "in.dat", database);
  const fs::path out = Dir(L"out");
  WriteFileBytes(out / "mine_00000003.cht", {'m', 'i', 'n', 'e'});

  const ProgramRun run = Convert({"in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  EXPECT_THAT(WideNames(out),
              ElementsAre(L"ABCD_00000001.cht", L"MINE_00000003.cht.bak", L"abcd_00000001.cht.bak",
                          L"mine_00000003.cht", L"\u00c9XYZ_00000002.cht.bak",
                          L"\u00e9XYZ_00000002.cht"));
  EXPECT_EQ(ReadFileText(out / "mine_00000003.cht"), "mine");
  EXPECT_THAT(ReadFileText(out / "MINE_00000003.cht.bak"), HasSubstr("the user's own"));
  EXPECT_THAT(ReadFileText(out / L"\u00c9XYZ_00000002.cht.bak"), HasSubstr("E acute"));
}

TEST_F(WindowsTest, WhatStandsAtACheatFileNameIsKeptAndTheFileGoesToBak) {
  DatabaseBuilder db;
  db.Game("FILE", 1, "a file there").Cheat("a", {1});
  db.Game("DIRS", 2, "a folder there").Cheat("b", {2});
  const std::vector<std::uint8_t> database = db.Build();
  WriteFileBytes(temp_.path() / "in.dat", database);
  const fs::path out = Dir(L"out");
  WriteFileBytes(out / "FILE_00000001.cht", {'o', 'w', 'n'});
  fs::create_directory(out / "DIRS_00000002.cht");

  const ProgramRun run = Convert({"in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  EXPECT_EQ(ReadFileText(out / "FILE_00000001.cht"), "own");
  EXPECT_TRUE(fs::is_directory(out / "DIRS_00000002.cht"));
  const std::map<std::string, std::string> expected = InMemory(database);
  EXPECT_EQ(ReadFileText(out / "FILE_00000001.cht.bak"), expected.at("FILE_00000001.cht"));
  EXPECT_EQ(ReadFileText(out / "DIRS_00000002.cht.bak"), expected.at("DIRS_00000002.cht"));
  EXPECT_THAT(WideNames(out), ElementsAre(L"DIRS_00000002.cht", L"DIRS_00000002.cht.bak",
                                          L"FILE_00000001.cht", L"FILE_00000001.cht.bak"));
}

// --replace: the earlier .cht gets a second name (a hard link) that moves
// to .bak, and the new file takes the .cht name.
TEST_F(WindowsTest, ReplaceMovesTheEarlierFileToBakAndTakesTheName) {
  WriteFileBytes(temp_.path() / "in.dat",
                 DatabaseBuilder().Game("ABCD", 1, "new").Cheat("c", {1}).Build());
  const fs::path out = Dir(L"out");
  WriteFileBytes(out / "abcd_00000001.cht", {'o', 'l', 'd'});
  WriteFileBytes(out / "ABCD_00000001.cht.bak", {'o', 'l', 'd', 'e', 'r'});

  const ProgramRun run = Convert({"--replace", "in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(ReadFileText(out / "ABCD_00000001.cht"), HasSubstr("Name=new"));
  EXPECT_EQ(ReadFileText(out / "ABCD_00000001.cht.bak"), "old");
  EXPECT_EQ(WideNames(out).size(), 2u);
}

// A second run, with --replace or without, leaves a file that holds the
// game's file already as it is: no .bak, the same write time; a changed
// file is written as the rules say.
TEST_F(WindowsTest, FilesThatHoldTheNewFileAreLeftAsTheyAre) {
  WriteFileBytes(temp_.path() / "in.dat", DatabaseBuilder()
                                              .Game("ABCD", 1, "same").Cheat("c", {1})
                                              .Game("EFGH", 2, "changed").Cheat("d", {2})
                                              .Build());
  const fs::path out = Dir(L"out");
  ASSERT_EQ(Convert({"in.dat", "out"}).exit_code, 0);
  const auto written = [&](const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW((out / name).c_str(), GetFileExInfoStandard, &data));
    return (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
           data.ftLastWriteTime.dwLowDateTime;
  };
  const std::uint64_t same_time = written("ABCD_00000001.cht");
  WriteFileBytes(out / "EFGH_00000002.cht", {'o', 'l', 'd'});
  // Write times are kept to 100 ns; a rewrite would show.
  Sleep(20);

  ProgramRun run = Convert({"in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("1 as .cht.bak, because the .cht file exists"));
  EXPECT_THAT(run.out, HasSubstr(", 1 unchanged (0 warnings)"));
  EXPECT_THAT(WideNames(out), ElementsAre(L"ABCD_00000001.cht", L"EFGH_00000002.cht",
                                          L"EFGH_00000002.cht.bak"));

  run = Convert({"--replace", "in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("1 updated (the earlier file is now .cht.bak), 1 unchanged"));
  EXPECT_EQ(ReadFileText(out / "EFGH_00000002.cht.bak"), "old");
  EXPECT_THAT(ReadFileText(out / "EFGH_00000002.cht"), HasSubstr("Name=changed"));

  run = Convert({"--replace", "in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("2 games in "));
  EXPECT_THAT(run.out, HasSubstr(": 2 unchanged (0 warnings)"));
  EXPECT_EQ(written("ABCD_00000001.cht"), same_time);
  EXPECT_EQ(ReadFileText(out / "EFGH_00000002.cht.bak"), "old");
  EXPECT_THAT(WideNames(out), ElementsAre(L"ABCD_00000001.cht", L"EFGH_00000002.cht",
                                          L"EFGH_00000002.cht.bak"));
}

// Folders named in scripts no ANSI code page holds all of, Windows paths
// with backslashes, and tarncrypt.exe started by the converter.
TEST_F(WindowsTest, EncipheredDatabaseInAnyScriptConvertsThroughTarncrypt) {
  const fs::path programs = Dir(L"\u043f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b");
  fs::copy_file(fs::path(CliPath()), programs / "tarn2lumora.exe");
  fs::copy_file(fs::path(TARNCRYPT_PATH), programs / "tarncrypt.exe");
  const fs::path data = Dir(L"\u30c7\u30fc\u30bf \u00e9");
  DatabaseBuilder db;
  db.Game("ABCD", 0x2a1f, "Sample Game").Cheat("Max HP", {0x02001234, 0x000003e7});
  const std::vector<std::uint8_t> plain = db.Build();
  std::vector<std::uint8_t> enciphered = plain;
  std::string error;
  ASSERT_TRUE(tarncrypt::Encipher(enciphered, &error)) << error;
  WriteFileBytes(data / L"\u0431\u0430\u0437\u0430.dat", enciphered);
  const fs::path out = Dir(L"\u0432\u044b\u0445\u043e\u0434");

  const ProgramRun run =
      RunProgram(Utf8(programs / "tarn2lumora.exe"),
                 {Utf8(data / L"\u0431\u0430\u0437\u0430.dat"), Utf8(out)}, temp_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(Utf8(out)));

  for (const auto& [name, bytes] : InMemory(plain)) {
    EXPECT_EQ(ReadFileText(out / name), bytes) << name;
  }
  // The deciphered copy is left beside the input.
  EXPECT_EQ(ReadFileText(data / L"\u0431\u0430\u0437\u0430.dat.out"),
            std::string(plain.begin(), plain.end()));
}

TEST_F(WindowsTest, TarncryptRoundTripsFilesNamedInAnyScript) {
  const fs::path dir = Dir(L"\u4e2d\u6587 \u0434\u0430\u043d\u043d\u044b\u0435");
  const std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("ABCD", 1, "Game").Cheat("c", {1}).Build();
  WriteFileBytes(dir / L"\u00e9 plain.dat", plain);
  const std::string plain_path = Utf8(dir / L"\u00e9 plain.dat");
  const std::string enciphered_path = Utf8(dir / L"\u00e9 enciphered.dat");
  const std::string deciphered_path = Utf8(dir / L"\u00e9 deciphered.dat");

  ProgramRun run = RunProgram(TARNCRYPT_PATH, {"-e", plain_path, enciphered_path}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = RunProgram(TARNCRYPT_PATH, {"-d", enciphered_path, deciphered_path}, dir);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFileText(dir / L"\u00e9 deciphered.dat"), std::string(plain.begin(), plain.end()));
  EXPECT_NE(ReadFileText(dir / L"\u00e9 enciphered.dat"), std::string(plain.begin(), plain.end()));
}

// The program's end, not its output's, ends the wait: a program that
// leaves a process behind holding its output (here cmd.exe, which starts
// ping in the background, its standard error still the pipe) does not keep
// the run waiting, and what it left in its job is ended with it.
TEST_F(WindowsTest, TheProgramsEndNotItsOutputsEndsTheWait) {
  wchar_t system[MAX_PATH];
  ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string cmd = Utf8(fs::path(system) / L"cmd.exe");
  const auto launcher = MakeSystemLauncher();
  const ProcessOutcome outcome = launcher->Launch(
      cmd, {"/c", "start /b ping -n 600 127.0.0.1 >nul & echo the reason & exit 3"},
      Utf8(temp_.path()), nullptr);
  EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::kExited) << outcome.Describe();
  EXPECT_EQ(outcome.exit_code, 3);
  EXPECT_EQ(outcome.last_message, "the reason ");
}

// Whether a folder can be written is learnt by making a file there that
// the system removes at once: nothing is left. The temporary folder is one.
TEST_F(WindowsTest, AFolderThatCanBeWrittenIsToldSoAndKeepsNothing) {
  const fs::path dir = Dir(L"\u00e9crit");
  EXPECT_TRUE(FolderCanBeWritten(Utf8(dir)));
  EXPECT_TRUE(fs::is_empty(dir)) << "the probe is left";
  EXPECT_FALSE(FolderCanBeWritten(Utf8(dir / L"missing")));
  EXPECT_TRUE(fs::is_directory(ToFsPath(TemporaryFolder()))) << TemporaryFolder();
  EXPECT_TRUE(FolderCanBeWritten(TemporaryFolder()));
}

// A folder's listing gives each name in UTF-8, whatever its script, and
// tells a file from a folder without a look at each; a folder whose path
// is longer than the old limit is listed too.
TEST_F(WindowsTest, AFoldersListingTellsNamesAndKinds) {
  const fs::path dir = Dir(L"\u00e9crit");
  { std::ofstream(dir / L"\u65e5\u672c.cht") << "x"; }
  fs::create_directory(dir / L"sub.cht");
  using Kind = FolderEntry::Kind;
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolder(Utf8(dir), &entries).ok());
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "sub.cht");
  EXPECT_EQ(entries[0].kind, Kind::kFolder);
  EXPECT_EQ(entries[1].name, "\xe6\x97\xa5\xe6\x9c\xac.cht");
  EXPECT_EQ(entries[1].kind, Kind::kRegular);
  fs::path deep = dir;
  while (deep.native().size() < MAX_PATH + 20) deep /= L"a_long_folder_name";
  const fs::path extended(L"\\\\?\\" + deep.wstring());
  fs::create_directories(extended);
  { std::ofstream(extended / L"deep.cht") << "x"; }
  entries.clear();
  ASSERT_TRUE(ListFolder(Utf8(deep), &entries).ok());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "deep.cht");
  const Status missing = ListFolder(Utf8(dir / L"missing"), &entries);
  EXPECT_FALSE(missing.ok());
  EXPECT_THAT(missing.message(), ::testing::HasSubstr("cannot list the folder"));
}

// tarncrypt's OUTPUT names a file: a device such as NUL or a folder there
// is never replaced by one, and a name that is a folder's is said to name
// no file, before anything is read.
TEST_F(WindowsTest, TarncryptRefusesAnOutputThatIsNoFile) {
  const fs::path dir = Dir(L"work");
  WriteFileBytes(dir / "plain.dat", DatabaseBuilder().Game("ABCD", 1, "Game").Build());
  fs::create_directory(dir / "folder");
  const struct {
    const char* output;
    std::string message;
  } cases[] = {
      {"NUL", "cannot write 'NUL': it is not a regular file"},
      {"folder", "cannot write 'folder': it is a folder"},
      {".", "'.' names no file"},
      {"folder\\", "'folder\\' names no file"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(TARNCRYPT_PATH, {"-e", "plain.dat", c.output}, dir);
    EXPECT_EQ(run.exit_code, 1) << c.output;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.output;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// "/x" names a file from the current drive's root (wine: from the Linux
// root) unless x is one of the program's own option names (those are
// options, as in Windows' own programs: programs_test.cpp). (The output
// folder's parent is missing, so that the run makes no folder at the root.)
TEST_F(WindowsTest, ArgumentsBeginningWithASlashArePaths) {
  WriteFileBytes(temp_.path() / "in.dat",
                 DatabaseBuilder().Game("ABCD", 1, "Game").Cheat("c", {1}).Build());
  Dir(L"out");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"/d", "out"}, "'/d' does not exist"},
      {{"in.dat", "/tarn2lumora-nowhere/out"},
       "output folder '/tarn2lumora-nowhere/out' does not exist"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Convert(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.message;
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
}

TEST_F(WindowsTest, MissingOutputFolderIsNamedAndNotMade) {
  WriteFileBytes(temp_.path() / "in.dat",
                 DatabaseBuilder().Game("ABCD", 1, "Game").Cheat("c", {1}).Build());
  const ProgramRun run = Convert({"in.dat", "missing\\folder"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("'missing\\folder' does not exist"));
  EXPECT_FALSE(fs::exists(temp_.path() / "missing"));
}

// Ended outright while it writes (Task Manager, a debugger, a crash), the
// converter leaves no partly written file behind under a name of its own:
// the system removes the file it was writing, and what the instants before
// that and before a name can leave, the next run removes. While it lives,
// a file being written is hidden; the cheat files are not.
TEST_F(WindowsTest, KilledConverterLeavesNoTemporaryFile) {
  WriteFileBytes(temp_.path() / "in.dat", LargeDatabase(24));
  const std::size_t whole_size = InMemory(LargeDatabase(1)).begin()->second.size();
  const auto whole = [whole_size](const std::string& bytes) {
    return bytes.size() == whole_size;
  };
  WriteFileBytes(temp_.path() / "small.dat",
                 DatabaseBuilder().Game("SMAL", 1, "g").Cheat("c", {1}).Build());
  for (int trial = 0; trial < 3; ++trial) {
    const fs::path out = Dir(L"out" + std::to_wstring(trial));
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    StartedProgram converter(CliPath(), {"in.dat", Utf8(out)}, temp_.path());
    ASSERT_TRUE(KillWhenSeen(converter, out, [&](const std::wstring& name) {
      if (!IsConverterTempName(name)) return false;
      attributes = GetFileAttributesW((out / name).c_str());
      return true;
    })) << "trial " << trial << ": no file was seen being written";
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << "trial " << trial;
    }
    EXPECT_THAT(PartialFilesLeft(out, IsConverterTempName, whole), ElementsAre())
        << "trial " << trial;

    const ProgramRun next = Convert({"small.dat", Utf8(out)});
    ASSERT_EQ(next.exit_code, 0) << next.err;
    for (const std::wstring& name : WideNames(out)) {
      EXPECT_TRUE(name.ends_with(L".cht")) << "trial " << trial;
      EXPECT_FALSE(GetFileAttributesW((out / name).c_str()) & FILE_ATTRIBUTE_HIDDEN)
          << "trial " << trial;
    }
  }
}

// tarncrypt's output, half written when its process is ended outright: by
// itself, or as the converter's deciphering program when the converter is
// ended (its job ends with it). Nothing partly written stays, and the next
// run leaves no temporary name at all.
TEST_F(WindowsTest, KilledDecipheringLeavesNoTemporaryFile) {
  // Large enough that writing it takes a while: the plain database, then
  // bytes the converter never reads.
  std::vector<std::uint8_t> plain = DatabaseBuilder().Game("ABCD", 1, "g").Cheat("c", {1}).Build();
  plain.resize(plain.size() + (96u << 20), 0);
  const std::vector<std::uint8_t> enciphered = Enciphered(plain);
  const auto whole = [&plain](const std::string& bytes) {
    return bytes.size() == plain.size() && std::equal(bytes.begin(), bytes.end(), plain.begin(),
                                                      [](char a, std::uint8_t b) {
                                                        return static_cast<std::uint8_t>(a) == b;
                                                      });
  };
  const fs::path out = Dir(L"out");
  const struct {
    const char* name;
    bool through_converter;
  } cases[] = {
      {"tarncrypt ended", false},
      {"converter ended while deciphering", true},
  };
  for (const auto& c : cases) {
    const fs::path data = Dir(c.through_converter ? L"converter" : L"tarncrypt");
    WriteFileBytes(data / "db.dat", enciphered);
    const std::string db = Utf8(data / "db.dat");
    const std::string program = c.through_converter ? CliPath() : std::string(TARNCRYPT_PATH);
    const std::vector<std::string> args = c.through_converter
                                              ? std::vector<std::string>{db, Utf8(out)}
                                              : std::vector<std::string>{"-d", db, db + ".out"};
    {
      StartedProgram started(program, args, temp_.path());
      ASSERT_TRUE(KillWhenSeen(started, data, IsTarncryptTempName)) << c.name;
    }
    EXPECT_THAT(PartialFilesLeft(data, IsTarncryptTempName, whole), ElementsAre()) << c.name;

    const ProgramRun next = RunProgram(program, args, temp_.path());
    ASSERT_EQ(next.exit_code, 0) << c.name << ": " << next.err;
    EXPECT_THAT(NamesIn(data, IsTarncryptTempName), ElementsAre()) << c.name;
  }
}

// A file an earlier run left under a name of ours (it was ended outright
// between the last moments of a store) is removed by the next run. Nothing
// else is: not a user's file whose name merely looks like ours, not a
// folder, not the file a live run is writing.
TEST_F(WindowsTest, NextRunRemovesWhatAnEndedRunLeftAndNothingElse) {
  const fs::path data = Dir(L"data");
  WriteFileBytes(data / "db.dat",
                 Enciphered(DatabaseBuilder().Game("ABCD", 1, "g").Cheat("c", {1}).Build()));
  const fs::path out = Dir(L"out");
  const std::vector<fs::path> leftovers = {
      out / ".tarn2lumora-0123456789abcdef.tmp",
      data / "db.dat.out.tarncrypt-0123abcd",
  };
  const std::vector<fs::path> users = {
      out / ".tarn2lumora-0123456789abcdef.tmp.txt",
      out / "tarn2lumora-0123456789abcdef.tmp",
      out / ".tarn2lumora-0123456789abcdeg.tmp",
      out / ".tarn2lumora-0123.tmp",
      data / "db.dat.out.tarncrypt-0123abcd.txt",
      data / "db.dat.out.tarncrypt-0123abcg",
      data / "other.dat.out.tarncrypt-0123abcd",
  };
  for (const fs::path& path : leftovers) WriteFileBytes(path, {'l', 'e', 'f', 't'});
  for (const fs::path& path : users) WriteFileBytes(path, {'u', 's', 'e', 'r'});
  SetFileAttributesW(leftovers[0].c_str(), FILE_ATTRIBUTE_HIDDEN);
  const fs::path folder = out / ".tarn2lumora-1111111111111111.tmp";
  fs::create_directory(folder);
  const fs::path live = out / ".tarn2lumora-fedcba9876543210.tmp";
  const HeldFile held(live);
  ASSERT_TRUE(held.ok());

  const ProgramRun run = Convert({Utf8(data / "db.dat"), Utf8(out)});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : users) EXPECT_EQ(ReadFileText(path), "user") << path;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(StandsAndStays(live));
  EXPECT_TRUE(fs::exists(out / "ABCD_00000001.cht"));
}

// --replace where the .cht and the .cht.bak are two names of one file (hard
// links): the earlier file ends under .bak alone, and no third name stays.
TEST_F(WindowsTest, ReplaceOverTwoNamesOfOneFileLeavesNothingBehind) {
  WriteFileBytes(temp_.path() / "in.dat",
                 DatabaseBuilder().Game("ABCD", 1, "new").Cheat("c", {1}).Build());
  const fs::path out = Dir(L"out");
  WriteFileBytes(out / "ABCD_00000001.cht", {'o', 'l', 'd'});
  ASSERT_TRUE(CreateHardLinkW((out / "ABCD_00000001.cht.bak").c_str(),
                              (out / "ABCD_00000001.cht").c_str(), nullptr));

  const ProgramRun run = Convert({"--replace", "in.dat", "out"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  EXPECT_THAT(WideNames(out), ElementsAre(L"ABCD_00000001.cht", L"ABCD_00000001.cht.bak"));
  EXPECT_THAT(ReadFileText(out / "ABCD_00000001.cht"), HasSubstr("Name=new"));
  EXPECT_EQ(ReadFileText(out / "ABCD_00000001.cht.bak"), "old");
}

// "D:" is the current folder of drive D:, not its root, and "D:sub" a folder
// in it; the summary names the folder in full.
TEST_F(WindowsTest, DriveRelativeOutputFolderIsTheDrivesCurrentFolder) {
  const std::wstring drive = temp_.path().wstring().substr(0, 2);
  ASSERT_EQ(drive[1], L':') << "the temporary folder is on no drive letter";
  WriteFileBytes(temp_.path() / "in.dat",
                 DatabaseBuilder().Game("DRIV", 0x5eed, "g").Cheat("c", {1}).Build());
  const fs::path in = temp_.path() / "in.dat";
  const struct {
    std::wstring folder;
    fs::path cwd;
    fs::path expected;
  } cases[] = {
      {drive, Dir(L"sub1"), temp_.path() / "sub1"},
      {drive + L"sub2", temp_.path(), Dir(L"sub2")},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(CliPath(), {Utf8(in), Utf8(c.folder)}, c.cwd);
    // Should it have gone to the root, it is not left there.
    std::error_code ec;
    fs::remove(fs::path(drive + L"\\DRIV_00005eed.cht"), ec);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(c.expected / "DRIV_00005eed.cht")) << Utf8(c.folder);
    EXPECT_THAT(run.out, HasSubstr("into " + testing::Quoted(Utf8(c.expected)))) << Utf8(c.folder);
  }
}

// Only a drive letter and a colon not followed by a separator make a
// folder relative to a drive's current folder; every other path stays as
// the user wrote it, whether or not it exists.
TEST_F(WindowsTest, OnlyDriveRelativeFoldersAreMadeFull) {
  const ScopedCurrentDir current(Dir(L"sub"));
  const std::string drive = Utf8(temp_.path()).substr(0, 2);
  ASSERT_EQ(drive[1], ':') << "the temporary folder is on no drive letter";
  const std::string here = Utf8(temp_.path() / "sub");
  const struct {
    std::string folder;
    std::string expected;
  } cases[] = {
      {drive, here},
      {drive + "x", here + "\\x"},
      {drive + "x\\", here + "\\x"},
      {drive + "..", Utf8(temp_.path())},
      {drive + "\\", drive + "\\"},
      {drive + "/x", drive + "/x"},
      {"x", "x"},
      {".", "."},
      {"\\\\server\\share", "\\\\server\\share"},
      {"1:", "1:"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveDriveRelative(c.folder), c.expected) << c.folder;
  }
}

// Folders whose paths pass the 260 characters of Windows' old limit: the
// database in one, the cheat files into another, deciphered on the way.
TEST_F(WindowsTest, PathsLongerThan260CharactersWork) {
  fs::path data = temp_.path();
  fs::path out = temp_.path() / L"out";
  for (int depth = 0; depth < 5; ++depth) {
    data /= L"data-" + std::wstring(60, L'd');
    out /= L"output-" + std::wstring(60, L'o');
  }
  fs::create_directories(fs::path(L"\\\\?\\" + data.wstring()));
  fs::create_directories(fs::path(L"\\\\?\\" + out.wstring()));
  ASSERT_GT(out.wstring().size(), 300u);
  const std::vector<std::uint8_t> plain =
      DatabaseBuilder().Game("LONG", 1, "g").Cheat("c", {1}).Build();
  WriteFileBytes(fs::path(L"\\\\?\\" + (data / "db.dat").wstring()), Enciphered(plain));

  const ProgramRun run = Convert({Utf8(data / "db.dat"), Utf8(out)});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::map<std::string, std::string> expected = InMemory(plain);
  EXPECT_EQ(ReadFileText(fs::path(L"\\\\?\\" + (out / "LONG_00000001.cht").wstring())),
            expected.at("LONG_00000001.cht"));
}

// Each program declares in its manifest that it takes paths of any length;
// without that, Windows holds it to 260 characters where it gives no
// "\\?\" path.
TEST_F(WindowsTest, ProgramsDeclareThatTheyTakeLongPaths) {
  const fs::path programs = fs::path(CliPath()).parent_path();
  for (const fs::path& program : {fs::path(CliPath()), fs::path(TARNCRYPT_PATH),
                                 programs / "tarn2lumora-gui.exe"}) {
    if (!fs::exists(program)) continue;  // a build without the window
    const HMODULE module = LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << program;
    // 24: RT_MANIFEST, which windows.h spells for the ANSI calls only here.
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string manifest;
    if (resource != nullptr) {
      const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
      manifest.assign(bytes, SizeofResource(module, resource));
    }
    FreeLibrary(module);
    // With its namespace as a prefix or as an attribute.
    EXPECT_THAT(manifest, ::testing::AnyOf(HasSubstr("longPathAware>true</"),
                                           HasSubstr(">true</longPathAware>")))
        << program;
  }
}

}  // namespace
}  // namespace tarn2lumora
