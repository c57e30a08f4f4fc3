// The manual pages list exactly the options that the programs' --help lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

std::string HelpOf(const std::string& program) {
  std::string text;
  std::FILE* pipe = ::popen(("'" + program + "' --help").c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

// Every "-x" or "--word" that stands as a word of its own.
std::set<std::string> OptionsIn(const std::string& text) {
  static const std::regex kOption(R"((?:^|[\s,|\[])(--?[a-z][a-z-]*))");
  std::set<std::string> options;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    options.insert((*it)[1]);
  }
  return options;
}

// The options named in the header lines of the OPTIONS section: the line
// after each ".TP".
std::set<std::string> OptionsOfManPage(const std::string& page) {
  std::istringstream lines(page);
  std::string line;
  std::string headers;
  bool in_options = false;
  bool header_next = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (header_next) {
      std::string plain = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      plain = std::regex_replace(plain, std::regex(R"(^\.B[IR]? |")"), " ");
      headers += plain + "\n";
    }
    header_next = line == ".TP";
  }
  return OptionsIn(headers);
}

TEST(ManPageTest, EachPageListsExactlyTheOptionsOfItsProgram) {
  const struct {
    const char* page;
    const char* program;
  } cases[] = {
      {"tarn2lumora.1", TARN2LUMORA_CLI_PATH},
      {"tarncrypt.1", TARNCRYPT_PATH},
  };
  for (const auto& c : cases) {
    const std::string page =
        testing::ReadFileText(std::string(TARN2LUMORA_SOURCE_DIR "/docs/man/") + c.page);
    const std::set<std::string> documented = OptionsOfManPage(page);
    const std::set<std::string> offered = OptionsIn(HelpOf(c.program));
    EXPECT_FALSE(offered.empty()) << c.program;
    EXPECT_EQ(documented, offered) << c.page;
  }
}

}  // namespace
}  // namespace tarn2lumora
