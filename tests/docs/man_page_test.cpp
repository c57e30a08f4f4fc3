// The manual pages: each lists exactly the options that its program's --help
// lists, has the sections a reader looks for, formats without a warning, and
// names other pages with their sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

const char kManDir[] = TARN2LUMORA_SOURCE_DIR "/docs/man/";
const char* const kPages[] = {"tarn2lumora.1", "tarn2lumora-gui.1", "tarncrypt.1",
                              "lumora2tarn.1"};

std::string ReadPage(const std::string& page) {
  return testing::ReadFileText(std::string(kManDir) + page);
}

std::string HelpOf(const std::string& program) {
  return testing::RunProgram(program, {"--help"}, std::filesystem::current_path()).out;
}

// Every "-x" or "--word" that stands as a word of its own.
std::set<std::string> OptionsIn(const std::string& text) {
  static const std::regex kOption(R"((?:^|[\s,|\[])(--?[A-Za-z][A-Za-z-]*))");
  std::set<std::string> options;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    options.insert((*it)[1]);
  }
  return options;
}

// The source lines of the section `name`, without its .SH line.
std::vector<std::string> SectionOf(const std::string& page, const std::string& name) {
  std::istringstream lines(page);
  std::string line;
  std::vector<std::string> section;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH " + name || line == ".SH \"" + name + "\"";
      continue;
    }
    if (inside) section.push_back(line);
  }
  return section;
}

// The options named in the header lines of the OPTIONS section: the line
// after each ".TP". Header lines of a nested list (.RS to .RE) name fields,
// not options.
std::set<std::string> OptionsOfManPage(const std::string& page) {
  std::string headers;
  bool header_next = false;
  int depth = 0;
  for (const std::string& line : SectionOf(page, "OPTIONS")) {
    if (line == ".RS") ++depth;
    if (line == ".RE") --depth;
    if (header_next && depth == 0) {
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
      {"lumora2tarn.1", LUMORA2TARN_PATH},
  };
  for (const auto& c : cases) {
    const std::set<std::string> documented = OptionsOfManPage(ReadPage(c.page));
    const std::set<std::string> offered = OptionsIn(HelpOf(c.program));
    EXPECT_FALSE(offered.empty()) << c.program;
    EXPECT_EQ(documented, offered) << c.page;
  }
}

TEST(ManPageTest, EachPageHasTheSectionsAReaderLooksFor) {
  const struct {
    const char* page;
    std::vector<std::string> sections;
  } cases[] = {
      {"tarn2lumora.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES",
        "SEE ALSO"}},
      {"tarn2lumora-gui.1", {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "SEE ALSO"}},
      {"tarncrypt.1", {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "SEE ALSO"}},
      {"lumora2tarn.1",
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES",
        "SEE ALSO"}},
  };
  for (const auto& c : cases) {
    const std::string page = ReadPage(c.page);
    for (const std::string& section : c.sections) {
      const std::vector<std::string> lines = SectionOf(page, section);
      const bool has_text = std::any_of(lines.begin(), lines.end(),
                                        [](const std::string& line) { return !line.empty(); });
      EXPECT_TRUE(has_text) << c.page << " lacks the section " << section;
    }
  }
}

// The NAME line is what whatis(1) and apropos(1) show: "name \- summary".
TEST(ManPageTest, EachPageNamesItsProgramAndVersion) {
  const std::string version_line =
      testing::RunProgram(TARN2LUMORA_CLI_PATH, {"--version"}, std::filesystem::current_path())
          .out;
  const std::regex version(R"(\d+\.\d+\.\d+)");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(version_line, found, version)) << version_line;
  for (const std::string page : kPages) {
    const std::string text = ReadPage(page);
    const std::string program = page.substr(0, page.rfind('.'));
    const std::string escaped = std::regex_replace(program, std::regex("-"), R"(\-)");
    const std::vector<std::string> name = SectionOf(text, "NAME");
    ASSERT_FALSE(name.empty()) << page;
    EXPECT_EQ(name.front().rfind(escaped + R"( \- )", 0), 0u) << page << ": " << name.front();
    EXPECT_NE(text.find("\"tarn2lumora " + found.str() + "\""), std::string::npos)
        << page << " does not carry the version " << found.str() << " in its .TH line";
  }
}

// As installed here, and as the Windows package renders them (-rwindows=1).
TEST(ManPageTest, EachPageFormatsWithoutWarnings) {
  for (const char* page : kPages) {
    for (const bool windows : {false, true}) {
      std::vector<std::string> args = {"-man", "-ww", "-z"};
      if (windows) args.push_back("-rwindows=1");
      args.push_back(std::string(kManDir) + page);
      const testing::ProgramRun run =
          testing::RunProgram(GROFF_PATH, args, std::filesystem::current_path());
      EXPECT_EQ(run.exit_code, 0) << page << (windows ? " for Windows" : "");
      EXPECT_EQ(run.err, "") << page << (windows ? " for Windows" : "");
    }
  }
}

// A page named in SEE ALSO carries its section, "name (1)", and a page of
// this project named there exists.
TEST(ManPageTest, SeeAlsoNamesPagesWithTheirSections) {
  const std::regex kReference(R"(^\.BR? (\S+)(?: \((\d)\))?)");
  for (const char* page : kPages) {
    const std::vector<std::string> see_also = SectionOf(ReadPage(page), "SEE ALSO");
    int references = 0;
    for (const std::string& line : see_also) {
      std::smatch match;
      if (!std::regex_search(line, match, kReference)) continue;
      ++references;
      const std::string name = std::regex_replace(match[1].str(), std::regex(R"(\\-)"), "-");
      ASSERT_TRUE(match[2].matched) << page << " names " << name << " without its section";
      if (name.rfind("tarn", 0) == 0) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::string(kManDir) + name + "." +
                                                     match[2].str()))
            << page << " names " << name << "(" << match[2] << "), which is not a page here";
      }
    }
    EXPECT_GT(references, 0) << page;
  }
}

}  // namespace
}  // namespace tarn2lumora
