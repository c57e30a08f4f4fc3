// The manual pages: each lists exactly the options that its program's --help
// lists and shows its usage lines, has the sections a reader looks for,
// formats without a warning, names other pages with their sections, and
// shows examples that print what they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iterator>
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

// The page as man(1) shows it, as plain text: groff has read its markup
// (fonts, escapes, macros, conditions), and no line is broken for width.
std::vector<std::string> RenderedLines(const std::string& page) {
  const testing::ProgramRun run = testing::RunProgram(
      GROFF_PATH, {"-man", "-Tascii", "-P-cbou", "-rLL=1000n", std::string(kManDir) + page},
      std::filesystem::current_path());
  EXPECT_EQ(run.exit_code, 0) << page << ": " << run.err;
  std::istringstream text(run.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The rendered lines of the section `heading`, without the heading.
std::vector<std::string> RenderedSectionOf(const std::vector<std::string>& lines,
                                           const std::string& heading) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : lines) {
    if (!line.empty() && line.front() != ' ') {
      inside = line == heading;
      continue;
    }
    if (inside) section.push_back(line);
  }
  return section;
}

// `text` without leading and trailing blanks, each run of blanks inside
// made one space: the layout of a rendered line, not its words, differs
// from a program's.
std::string Collapsed(const std::string& text) {
  const std::string spaced = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  return std::regex_replace(spaced, std::regex(R"(^ | $)"), "");
}

// The forms of a command that its --help shows: the "Usage:" line and the
// lines under it that start with the program's name again, each without
// the words that explain it, which stand two spaces or more after it.
std::vector<std::string> UsageOfHelp(const std::string& help, const std::string& program) {
  static const std::regex kUsage(R"(^usage:)", std::regex::icase);
  static const std::regex kExplanation(R"(\s{2,}.*$)");
  std::istringstream lines(help);
  std::vector<std::string> forms;
  for (std::string line; std::getline(lines, line);) {
    std::smatch usage;
    if (std::regex_search(line, usage, kUsage)) {
      line = usage.suffix();
    } else if (forms.empty()) {
      continue;
    } else if (Collapsed(line).rfind(program + " ", 0) != 0) {
      break;
    }
    const std::string form = std::regex_replace(line, std::regex(R"(^\s+)"), "");
    forms.push_back(Collapsed(std::regex_replace(form, kExplanation, "")));
  }
  return forms;
}

// The forms the page's SYNOPSIS shows, one a line.
std::vector<std::string> SynopsisOfPage(const std::string& page) {
  std::vector<std::string> forms;
  for (const std::string& line : RenderedSectionOf(RenderedLines(page), "SYNOPSIS")) {
    if (!Collapsed(line).empty()) forms.push_back(Collapsed(line));
  }
  return forms;
}

// The examples of the page's EXAMPLES section: each paragraph whose first
// line starts with "$ ". A line indented more than the paragraph's first
// continues the line before it, as a line too long for the page does.
std::vector<testing::ShownExample> ExamplesOfPage(const std::string& page) {
  std::vector<std::vector<std::string>> paragraphs(1);
  for (const std::string& line : RenderedSectionOf(RenderedLines(page), "EXAMPLES")) {
    if (Collapsed(line).empty()) {
      paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
  }
  std::vector<testing::ShownExample> examples;
  int number = 0;
  for (const std::vector<std::string>& paragraph : paragraphs) {
    if (paragraph.empty()) continue;
    const std::size_t indent = paragraph.front().find_first_not_of(' ');
    if (paragraph.front().compare(indent, 2, "$ ") != 0) continue;
    std::vector<std::string> lines;
    for (const std::string& line : paragraph) {
      if (line.find_first_not_of(' ') > indent) {
        lines.back() += ' ';
        lines.back() += Collapsed(line);
      } else {
        lines.push_back(line.substr(indent));
      }
    }
    testing::ShownExample example;
    example.where = page + ", example " + std::to_string(++number);
    example.commands = testing::ParseShownCommands(lines);
    examples.push_back(example);
  }
  return examples;
}

// A page and the program it describes.
struct PageOfProgram {
  const char* page;
  const char* program;
};
// The command-line programs' pages.
constexpr PageOfProgram kCommandLinePages[] = {
    {"tarn2lumora.1", TARN2LUMORA_CLI_PATH},
    {"tarncrypt.1", TARNCRYPT_PATH},
    {"lumora2tarn.1", LUMORA2TARN_PATH},
};

TEST(ManPageTest, EachPageListsExactlyTheOptionsOfItsProgram) {
  std::vector<PageOfProgram> cases(std::begin(kCommandLinePages), std::end(kCommandLinePages));
#ifdef TARN2LUMORA_GUI_PATH
  cases.push_back({"tarn2lumora-gui.1", TARN2LUMORA_GUI_PATH});
#endif
  for (const PageOfProgram& c : cases) {
    const std::set<std::string> documented = OptionsOfManPage(ReadPage(c.page));
    const std::set<std::string> offered = OptionsIn(HelpOf(c.program));
    EXPECT_FALSE(offered.empty()) << c.program;
    EXPECT_EQ(documented, offered) << c.page;
  }
}

// The SYNOPSIS shows the forms of the Usage lines of --help: the same
// options and operands in the same order, as a reader sees them.
TEST(ManPageTest, EachSynopsisShowsTheUsageOfItsProgram) {
  std::vector<PageOfProgram> cases(std::begin(kCommandLinePages), std::end(kCommandLinePages));
#ifdef TARN2LUMORA_GUI_PATH
  cases.push_back({"tarn2lumora-gui.1", TARN2LUMORA_GUI_PATH});
#endif
  for (const PageOfProgram& c : cases) {
    const std::string name = std::filesystem::path(c.page).stem().string();
    const std::vector<std::string> usage = UsageOfHelp(HelpOf(c.program), name);
    EXPECT_FALSE(usage.empty()) << c.program << " --help shows no usage";
    EXPECT_EQ(SynopsisOfPage(c.page), usage) << c.page;
  }
}

// Each example runs as the page shows it, on the project's example database
// under the name the pages give a database, cheats.dat. A page renders a
// tab as the blanks up to the next tab stop, so a run of blanks stands for
// any run of blanks.
TEST(ManPageTest, EachExampleRunsAsShown) {
  for (const char* page : {"tarn2lumora.1", "tarncrypt.1", "lumora2tarn.1"}) {
    const std::vector<testing::ShownExample> examples = ExamplesOfPage(page);
    EXPECT_FALSE(examples.empty()) << page << " shows no example with a \"$ \" prompt";
    for (const testing::ShownExample& example : examples) {
      testing::ScopedTempDir folder;
      testing::CopyExamplesInto(folder.path());
      std::filesystem::copy_file(folder.path() / "examples" / "sample.dat",
                                 folder.path() / "cheats.dat");
      testing::ExpectRunsAsShown(example, folder.path(), testing::Blanks::kAnyRun);
    }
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

// The date of the .TH line is that of the pages' last revision, one for all.
TEST(ManPageTest, EachPageCarriesTheSameDate) {
  const std::regex kTitle(R"re(^\.TH \S+ \d+ "([^"]*)")re");
  std::set<std::string> dates;
  for (const char* page : kPages) {
    std::smatch title;
    const std::string text = ReadPage(page);
    ASSERT_TRUE(std::regex_search(text, title, kTitle)) << page << " has no .TH line";
    dates.insert(title[1].str());
  }
  EXPECT_EQ(dates.size(), 1u) << ::testing::PrintToString(dates);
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
