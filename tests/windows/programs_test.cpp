// The three programs as Windows shows them: the version resource that
// Explorer's Properties > Details reads, the icon it draws for each .exe,
// and the help asked for the Windows way (/?) as well as -h and --help.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ProgramRun;
using testing::RunProgram;

fs::path GuiPath() { return fs::path(TARN2LUMORA_CLI_PATH).parent_path() / "tarn2lumora-gui.exe"; }

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                      nullptr, nullptr);
  return text;
}

// A program's version resource, read as Explorer reads it: the string table
// of the first language and code page the resource lists.
class VersionInfo {
 public:
  explicit VersionInfo(const fs::path& program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, data_.data())) data_.clear();
  }

  bool found() const { return !data_.empty(); }

  // The value of `name` in the string table, or "(none)".
  std::string String(const std::wstring& name) const {
    struct Translation {
      WORD language;
      WORD code_page;
    };
    void* pointer = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &pointer, &length) ||
        length < sizeof(Translation)) {
      return "(none)";
    }
    const auto* translation = static_cast<const Translation*>(pointer);
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
             translation->code_page);
    if (!VerQueryValueW(data_.data(), (block + name).c_str(), &pointer, &length) ||
        length == 0) {
      return "(none)";
    }
    // The length counts the closing zero.
    return Narrow(std::wstring(static_cast<const wchar_t*>(pointer), length - 1));
  }

  // The fixed part's file version as "major.minor.patch.build".
  std::string FileVersion() const {
    void* pointer = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\", &pointer, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return "(none)";
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(pointer);
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
  }

 private:
  std::vector<char> data_;
};

struct Program {
  fs::path path;
  std::string file_name;
  std::string description;
};

std::vector<Program> Programs() {
  std::vector<Program> programs = {
      {TARN2LUMORA_CLI_PATH, "tarn2lumora.exe", "Tarn to Lumora cheat converter"},
      {TARNCRYPT_PATH, "tarncrypt.exe", "Tarn cheat database encipherer and decipherer"},
      {LUMORA2TARN_PATH, "lumora2tarn.exe", "Lumora to Tarn cheat packer"},
  };
  if (fs::exists(GuiPath())) {  // a build without the window has none
    programs.push_back(
        {GuiPath(), "tarn2lumora-gui.exe", "Tarn to Lumora cheat converter (window)"});
  }
  return programs;
}

TEST(ProgramsTest, VersionResourceNamesTheProductItsVersionAndTheProgram) {
  for (const Program& program : Programs()) {
    const VersionInfo info(program.path);
    ASSERT_TRUE(info.found()) << program.file_name << " has no version resource";
    EXPECT_EQ(info.String(L"ProductName"), "tarn2lumora") << program.file_name;
    EXPECT_EQ(info.String(L"ProductVersion"), TARN2LUMORA_VERSION) << program.file_name;
    EXPECT_EQ(info.String(L"FileVersion"), TARN2LUMORA_VERSION) << program.file_name;
    EXPECT_EQ(info.FileVersion(), TARN2LUMORA_VERSION ".0") << program.file_name;
    EXPECT_EQ(info.String(L"FileDescription"), program.description) << program.file_name;
    EXPECT_EQ(info.String(L"OriginalFilename"), program.file_name);
    EXPECT_THAT(info.String(L"LegalCopyright"), StartsWith("Copyright (c) "))
        << program.file_name;
    EXPECT_EQ(info.String(L"CompanyName"), "the tarn2lumora developers") << program.file_name;
  }
}

// The version a program prints is the one its resource carries.
TEST(ProgramsTest, VersionResourceMatchesWhatTheProgramPrints) {
  for (const Program& program : Programs()) {
    if (program.file_name == "tarn2lumora-gui.exe") continue;  // prints nothing
    const ProgramRun run = RunProgram(program.path.string(), {"--version"}, fs::current_path());
    ASSERT_EQ(run.exit_code, 0) << program.file_name;
    EXPECT_THAT(run.out, HasSubstr(" " + VersionInfo(program.path).String(L"ProductVersion")))
        << program.file_name;
  }
}

// Group icon 1, the one Explorer shows, lists every image of the project's
// .ico file: each program carries the whole icon.
TEST(ProgramsTest, EachProgramCarriesTheProjectIcon) {
  const std::string ico = testing::ReadFileText(TARN2LUMORA_SOURCE_DIR "/ui/win32/tarn2lumora.ico");
  ASSERT_GE(ico.size(), 6u);
  // ICONDIR: reserved, type 1, count; little-endian words.
  const unsigned images =
      static_cast<unsigned char>(ico[4]) | static_cast<unsigned char>(ico[5]) << 8;
  ASSERT_GT(images, 0u);
  for (const Program& program : Programs()) {
    const HMODULE module = LoadLibraryExW(
        program.path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << program.file_name;
    unsigned listed = 0;
    // 14: RT_GROUP_ICON, which windows.h spells for the ANSI calls only here.
    if (const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14))) {
      const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, group)));
      if (SizeofResource(module, group) >= 6) listed = bytes[4] | bytes[5] << 8;
    }
    FreeLibrary(module);
    EXPECT_EQ(listed, images) << program.file_name << " lacks the icon";
  }
}

// "/?" is how Windows programs are asked for their help; -h and --help work
// as everywhere, and so do their "/" forms. Each prints the same help to standard output and exits 0.
TEST(ProgramsTest, HelpAnswersSlashQuestionMarkAndTheDashSpellings) {
  const struct {
    const char* program;
    const char* usage;
  } programs[] = {
      {TARN2LUMORA_CLI_PATH, "Usage: tarn2lumora"},
      {TARNCRYPT_PATH, "usage: tarncrypt"},
      {LUMORA2TARN_PATH, "Usage: lumora2tarn"},
  };
  for (const auto& p : programs) {
    const ProgramRun help = RunProgram(p.program, {"--help"}, fs::current_path());
    for (const char* spelling : {"/?", "-h", "--help", "/h", "/help"}) {
      const ProgramRun run = RunProgram(p.program, {spelling}, fs::current_path());
      EXPECT_EQ(run.exit_code, 0) << p.program << " " << spelling << ": " << run.err;
      EXPECT_THAT(run.out, HasSubstr(p.usage)) << p.program << " " << spelling;
      EXPECT_EQ(run.out, help.out) << p.program << " " << spelling;
      EXPECT_EQ(run.err, "") << p.program << " " << spelling;
    }
  }
}

// After "--" a "/?" is an argument like any other, not a call for help.
TEST(ProgramsTest, SlashQuestionMarkAfterDoubleDashIsNotHelp) {
  const ProgramRun cli = RunProgram(TARN2LUMORA_CLI_PATH, {"--", "/?"}, fs::current_path());
  EXPECT_EQ(cli.exit_code, 2) << cli.out;
  const ProgramRun tarncrypt =
      RunProgram(TARNCRYPT_PATH, {"-d", "--", "/?", "out.dat"}, fs::current_path());
  EXPECT_EQ(tarncrypt.exit_code, 1) << tarncrypt.out;
  EXPECT_THAT(tarncrypt.out, ::testing::Not(HasSubstr("usage:")));
}

// Each program understands its own options in their "/" form too, with
// ":" before a value, as Windows programs take them; any other argument
// that begins with "/" is a path, and so is an option's value.
TEST(ProgramsTest, OptionsAreUnderstoodInTheirSlashForm) {
  testing::ScopedTempDir dir;
  testing::WriteFileBytes(dir.path() / "in.dat", testing::DatabaseBuilder()
                                                     .Game("ABCD", 1, "first").Cheat("a", {1})
                                                     .Game("EFGH", 2, "second").Cheat("b", {2})
                                                     .Build());
  // An earlier file that /replace, and only /replace, puts aside.
  fs::create_directory(dir.path() / "out");
  testing::WriteFileBytes(dir.path() / "out" / "ABCD_00000001.cht", {'o', 'l', 'd'});
  const struct {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // what standard output holds, or "" for nothing
    std::string err;  // what standard error holds, or "" for nothing
  } cases[] = {
      {"tarn2lumora /list", TARN2LUMORA_CLI_PATH, {"/list", "in.dat"}, 0,
       "ABCD\t00000001\t1\tfirst\nEFGH\t00000002\t1\tsecond\n", ""},
      {"tarn2lumora /game:VALUE", TARN2LUMORA_CLI_PATH, {"/l", "/game:efgh", "in.dat"}, 0,
       "EFGH\t00000002\t1\tsecond\n", ""},
      {"tarn2lumora /q", TARN2LUMORA_CLI_PATH, {"/q", "in.dat", "out"}, 0, "", ""},
      {"tarn2lumora /replace /q", TARN2LUMORA_CLI_PATH, {"/replace", "/q", "in.dat", "out"}, 0,
       "", ""},
      {"a value is no option", TARN2LUMORA_CLI_PATH, {"--game", "/replace", "/list", "in.dat"},
       1, "", "matches '/replace'"},
      {"another name is a path", TARN2LUMORA_CLI_PATH, {"/list", "/no-such.dat"}, 1, "",
       "'/no-such.dat' does not exist"},
      {"lumora2tarn /q /replace", LUMORA2TARN_PATH,
       {"/q", "/replace", "out/ABCD_00000001.cht", "packed.dat"}, 0, "", ""},
      {"tarncrypt /e", TARNCRYPT_PATH, {"/e", "packed.dat", "enciphered.dat"}, 0, "", ""},
      {"tarncrypt /d", TARNCRYPT_PATH, {"/d", "enciphered.dat", "deciphered.dat"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunProgram(c.program, c.args, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.err));
    }
  }
  EXPECT_EQ(testing::ReadFileText(dir.path() / "out" / "ABCD_00000001.cht.bak"), "old")
      << "/replace ran";
  EXPECT_EQ(testing::ReadFileText(dir.path() / "deciphered.dat"),
            testing::ReadFileText(dir.path() / "packed.dat"));
}

}  // namespace
}  // namespace tarn2lumora
