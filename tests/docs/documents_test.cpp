// The README and the pages under docs/ hold only what the programs do:
// - each block of "$ command" lines, marked by the line kMarker before it, is
//   run in a fresh folder holding a copy of examples/, with the build's
//   programs first on PATH, and every command prints exactly the lines the
//   document shows after it;
// - each link to a file of the project leads to one that exists, and to a
//   heading of it that exists;
// - each option written alone (`--replace`) is one that a program offers;
// - each package named carries the programs' version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/shell_examples.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TARN2LUMORA_SOURCE_DIR;
// An HTML comment: Markdown shows nothing of it.
const char kMarker[] = "<!-- checked example -->";
// A Markdown code block is indented by four spaces.
const char kIndent[] = "    ";

// README.md and every docs/*.md, as paths from the source folder.
std::vector<std::string> Documents() {
  std::vector<std::string> documents = {"README.md"};
  for (const fs::directory_entry& entry : fs::directory_iterator(kSourceDir / "docs")) {
    if (entry.path().extension() == ".md") {
      documents.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::sort(documents.begin() + 1, documents.end());
  return documents;
}

std::vector<std::string> LinesOf(const std::string& document) {
  std::istringstream text(testing::ReadFileText(kSourceDir / document));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

bool IsCode(const std::string& line) { return line.rfind(kIndent, 0) == 0; }

// The lines of the code block that starts at or after `first`, without
// their indent; `first` becomes the index of its first line.
std::vector<std::string> CodeBlockFrom(const std::vector<std::string>& lines,
                                       std::size_t& first) {
  while (first < lines.size() && lines[first].empty()) ++first;
  std::vector<std::string> block;
  for (std::size_t i = first; i < lines.size() && IsCode(lines[i]); ++i) {
    block.push_back(lines[i].substr(sizeof(kIndent) - 1));
  }
  return block;
}

std::vector<testing::ShownExample> CheckedExamples(const std::string& document) {
  const std::vector<std::string> lines = LinesOf(document);
  std::vector<testing::ShownExample> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kMarker) continue;
    std::size_t first = i + 1;
    const std::vector<std::string> block = CodeBlockFrom(lines, first);
    testing::ShownExample example;
    example.where = document + ":" + std::to_string(first + 1);
    if (!block.empty() && block.front().rfind("$ ", 0) == 0) {
      example.commands = testing::ParseShownCommands(block);
    }
    examples.push_back(example);
  }
  return examples;
}

// The text of a document outside its code blocks, where its links and
// options stand.
std::string ProseOf(const std::string& document) {
  std::string prose;
  for (const std::string& line : LinesOf(document)) {
    if (!IsCode(line)) prose += line + "\n";
  }
  return prose;
}

// The anchor GitHub gives a heading: lowercase, its punctuation dropped
// but for hyphens, its spaces made hyphens.
std::string AnchorOf(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80) {
      anchor += static_cast<char>(std::tolower(byte));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

std::set<std::string> AnchorsOf(const fs::path& file) {
  static const std::regex kHeading(R"(^#+\s+(.*?)\s*$)");
  std::set<std::string> anchors;
  std::istringstream text(testing::ReadFileText(file));
  for (std::string line; std::getline(text, line);) {
    std::smatch heading;
    if (!IsCode(line) && std::regex_match(line, heading, kHeading)) {
      anchors.insert(AnchorOf(heading[1].str()));
    }
  }
  return anchors;
}

// The options each program's --help offers, "-x" or "--word".
std::set<std::string> OptionsOfPrograms() {
  std::vector<std::string> programs = {TARN2LUMORA_CLI_PATH, TARNCRYPT_PATH, LUMORA2TARN_PATH};
#ifdef TARN2LUMORA_GUI_PATH
  programs.push_back(TARN2LUMORA_GUI_PATH);
#endif
  static const std::regex kOption(R"((?:^|[\s,|\[])(--?[A-Za-z][A-Za-z-]*))");
  std::set<std::string> options;
  for (const std::string& program : programs) {
    const std::string help = testing::RunProgram(program, {"--help"}, fs::current_path()).out;
    for (std::sregex_iterator it(help.begin(), help.end(), kOption), end; it != end; ++it) {
      options.insert((*it)[1]);
    }
  }
  return options;
}

// The packages' names the documents give carry the programs' version:
// "tarn2lumora-1.0.0-win64.exe", "tarn2lumora_1.0.0_amd64.deb".
TEST(DocumentsTest, EachPackageNamedCarriesTheProgramsVersion) {
  const std::string version_line =
      testing::RunProgram(TARN2LUMORA_CLI_PATH, {"--version"}, fs::current_path()).out;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(version_line, found, std::regex(R"(\d+\.\d+\.\d+)")))
      << version_line;
  const std::string version = found.str();
  static const std::regex kPackage(R"(tarn2lumora[-_](\d+\.\d+\.\d+))");
  int named = 0;
  for (const std::string& document : Documents()) {
    const std::string text = testing::ReadFileText(kSourceDir / document);
    for (std::sregex_iterator it(text.begin(), text.end(), kPackage), end; it != end; ++it) {
      ++named;
      EXPECT_EQ((*it)[1].str(), version) << document << " names " << (*it)[0].str();
    }
  }
  EXPECT_GT(named, 0) << "the documents name no package";
}

TEST(DocumentsTest, EachCheckedExampleRunsAsShown) {
  const std::vector<testing::ShownExample> readme = CheckedExamples("README.md");
  EXPECT_FALSE(readme.empty()) << "README.md marks no example with " << kMarker;
  for (const std::string& document : Documents()) {
    for (const testing::ShownExample& example : CheckedExamples(document)) {
      ASSERT_FALSE(example.commands.empty())
          << example.where << ": a marked example is a code block beginning with \"$ \"";
      testing::ScopedTempDir folder;
      testing::CopyExamplesInto(folder.path());
      testing::ExpectRunsAsShown(example, folder.path());
    }
  }
}

// The documents say that their examples with a prompt run as written: none
// escapes the check for want of its mark.
TEST(DocumentsTest, EachExampleWithAPromptIsMarked) {
  for (const std::string& document : Documents()) {
    const std::vector<std::string> lines = LinesOf(document);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (!lines[i - 1].empty() || lines[i].rfind(std::string(kIndent) + "$ ", 0) != 0) continue;
      std::size_t before = i - 1;
      while (before > 0 && lines[before].empty()) --before;
      EXPECT_EQ(lines[before], kMarker) << document << ":" << i + 1 << ": " << lines[i];
    }
  }
}

// A link to a page or picture of the project, "[text](docs/formats.md#the-cheat-file-cht)"
// or "[text](#install)", leads to a file that exists and to a heading it has.
TEST(DocumentsTest, EachLinkLeadsToAFileAndHeadingThatExist) {
  static const std::regex kLink(R"(\]\(([^)\s]*)\))");
  int links = 0;
  for (const std::string& document : Documents()) {
    const std::string prose = ProseOf(document);
    for (std::sregex_iterator it(prose.begin(), prose.end(), kLink), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target.find("://") != std::string::npos) continue;
      ++links;
      const std::size_t hash = target.find('#');
      const std::string file_part = target.substr(0, hash);
      const fs::path file = file_part.empty()
                                ? kSourceDir / document
                                : (kSourceDir / document).parent_path() / file_part;
      ASSERT_TRUE(fs::exists(file)) << document << " links to " << target << ", which is missing";
      if (hash != std::string::npos) {
        EXPECT_EQ(AnchorsOf(file).count(target.substr(hash + 1)), 1u)
            << document << " links to " << target << ": no such heading";
      }
    }
  }
  EXPECT_GT(links, 0) << "the documents link to none of one another";
}

// An option written as code on its own, `--replace` or `--game PATTERN`, is
// one that a program of the project offers.
TEST(DocumentsTest, EachOptionNamedIsOneAProgramOffers) {
  const std::set<std::string> offered = OptionsOfPrograms();
  ASSERT_TRUE(offered.count("--replace")) << "--help shows no options";
  static const std::regex kOptionSpan(R"(`(--?[A-Za-z][A-Za-z-]*)[\s`=])");
  for (const std::string& document : Documents()) {
    const std::string prose = ProseOf(document);
    for (std::sregex_iterator it(prose.begin(), prose.end(), kOptionSpan), end; it != end;
         ++it) {
      EXPECT_TRUE(offered.count((*it)[1])) << document << " names " << (*it)[1]
                                           << ", which no program offers";
    }
  }
}

}  // namespace
}  // namespace tarn2lumora
