// The README's shell examples run as written: each block of "$ command"
// lines, marked by the line kMarker before it, is run in a fresh folder
// holding a copy of examples/, with the build's programs first on PATH, and
// every command prints exactly the lines the README shows after it.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/shell_examples.h"
#include "tests/support/temp_dir.h"

namespace tarn2lumora {
namespace {

const char kReadme[] = TARN2LUMORA_SOURCE_DIR "/README.md";
// An HTML comment: Markdown shows nothing of it.
const char kMarker[] = "<!-- checked example -->";
// A Markdown code block is indented by four spaces.
const char kIndent[] = "    ";

std::vector<std::string> ReadmeLines() {
  std::istringstream text(testing::ReadFileText(kReadme));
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

std::vector<testing::ShownExample> CheckedExamples() {
  const std::vector<std::string> lines = ReadmeLines();
  std::vector<testing::ShownExample> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kMarker) continue;
    std::size_t first = i + 1;
    const std::vector<std::string> block = CodeBlockFrom(lines, first);
    testing::ShownExample example;
    example.where = "README.md:" + std::to_string(first + 1);
    if (!block.empty() && block.front().rfind("$ ", 0) == 0) {
      example.commands = testing::ParseShownCommands(block);
    }
    examples.push_back(example);
  }
  return examples;
}

TEST(ReadmeTest, EachCheckedExampleRunsAsShown) {
  const std::vector<testing::ShownExample> examples = CheckedExamples();
  ASSERT_FALSE(examples.empty()) << "README.md marks no example with " << kMarker;
  for (const testing::ShownExample& example : examples) {
    ASSERT_FALSE(example.commands.empty())
        << example.where << ": a marked example is a code block beginning with \"$ \"";
    testing::ScopedTempDir folder;
    testing::CopyExamplesInto(folder.path());
    testing::ExpectRunsAsShown(example, folder.path());
  }
}

// The README says its examples with a prompt run as written: none escapes
// the check for want of its mark.
TEST(ReadmeTest, EachExampleWithAPromptIsMarked) {
  const std::vector<std::string> lines = ReadmeLines();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i - 1].empty() || lines[i].rfind(std::string(kIndent) + "$ ", 0) != 0) continue;
    std::size_t before = i - 1;
    while (before > 0 && lines[before].empty()) --before;
    EXPECT_EQ(lines[before], kMarker) << "README.md:" << i + 1 << ": " << lines[i];
  }
}

}  // namespace
}  // namespace tarn2lumora
