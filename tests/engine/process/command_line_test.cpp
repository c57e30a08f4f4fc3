/*
 * Checks that WindowsCommandLine joins an argument vector into one Windows command line, quoting
 * only the arguments that need it. On Windows it also checks that the system's CommandLineToArgvW
 * splits each such line back into the very same arguments. Both tests walk one shared table, so on
 * Windows every case is checked in both directions.
 */
#include "engine/process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "tarn2lumora/platform.h"
#endif

namespace tarn2lumora {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> argv;
  std::string line;
};

const std::vector<Case>& Cases() {
  // The program name is quoted even when plain; other arguments get quotes only for blanks, tabs,
  // quotes or emptiness. Backslashes double only before a quote. In "c:\my data\" the last
  // backslash precedes the added closing quote, giving "c:\my data\\". In a\"b the backslash
  // before the quote doubles and the quote is escaped, giving a\\\"b. "c:\" needs no quotes, so it
  // stays as it is.
  static const std::vector<Case> cases = {
      {"plain words stand as they are", {"p", "-d", "in.dat"}, R"("p" -d in.dat)"},
      {"empty argument", {"p", ""}, R"("p" "")"},
      {"blank and tab", {"p", "a b", "c\td"}, "\"p\" \"a b\" \"c\td\""},
      {"quote escaped", {"p", R"(say "hi")"}, R"("p" "say \"hi\"")"},
      {"backslashes alone stay single", {"p", R"(c:\data\in.dat)"}, R"("p" c:\data\in.dat)"},
      {"trailing backslash unquoted", {"p", R"(c:\)"}, R"("p" c:\)"},
      {"trailing backslash before the closing quote doubled",
       {"p", R"(c:\my data\)"},
       R"("p" "c:\my data\\")"},
      {"backslash before a quote doubled and the quote escaped",
       {"p", R"(a\"b)"},
       R"("p" "a\\\"b")"},
      {"program path with blanks and backslashes",
       {R"(C:\Program Files\tarn2lumora\tarncrypt.exe)", "-d"},
       R"("C:\Program Files\tarn2lumora\tarncrypt.exe" -d)"},
      {"UTF-8 passes through", {"p", "\xd0\xb4\xd0\xb0 \xe4\xb8\xad"},
       "\"p\" \"\xd0\xb4\xd0\xb0 \xe4\xb8\xad\""},
  };
  return cases;
}

TEST(WindowsCommandLineTest, QuotesOnlyWhatNeedsIt) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(WindowsCommandLine(c.argv), c.line) << c.name;
  }
}

#ifdef _WIN32
// The system's own parser gives every argument back as it was.
TEST(WindowsCommandLineTest, CommandLineToArgvWGivesTheArgumentsBack) {
  for (const Case& c : Cases()) {
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW(WidenPath(c.line).c_str(), &count);
    ASSERT_NE(parsed, nullptr) << c.name;
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(NarrowPath(parsed[i]));
    // CommandLineToArgvW returns one allocation that its caller frees with LocalFree, done here
    // once every argument has been copied out.
    LocalFree(parsed);
    EXPECT_EQ(back, c.argv) << c.name;
  }
}
#endif

}  // namespace
}  // namespace tarn2lumora
