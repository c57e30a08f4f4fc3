/*
 * Turns shown "$ command" lines into commands with their expected output and status, runs all of
 * one example's commands in a single bash, and compares what each command printed and its status
 * with what was shown. The script adds a line after each command holding kEndOfCommand and the
 * status, so RunShownCommands can split the shell's single output stream back into one CommandRun
 * per command. ExpectRunsAsShown joins the two, and with Blanks::kAnyRun folds runs of blanks on
 * both sides before it compares them.
 */
#include "tests/docs/shell_examples.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <sstream>

#include "tests/support/run_program.h"

namespace tarn2lumora::testing {
namespace {

// Ends each command's output in the shell's stream, followed by the
// command's status: a byte that no program here prints.
constexpr char kEndOfCommand = '\x1e';

// Built by appending, as Quoted() is: GCC 12 warns falsely about "'" + text.
std::string SingleQuoted(const std::string& text) {
  std::string quoted = "'";
  // Each ' inside ends the quote, adds an escaped quote and opens a new one, so it's becomes
  // 'it'\''s' and bash reads it back as one word.
  quoted += std::regex_replace(text, std::regex("'"), R"('\'')");
  quoted += '\'';
  return quoted;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> WithBlanks(std::vector<std::string> lines, Blanks blanks) {
  if (blanks == Blanks::kAnyRun) {
    // Both the run's lines and the shown lines pass through here, so "a\t\tb" and "a   b" both
    // become "a b" and compare equal.
    for (std::string& line : lines) line = std::regex_replace(line, std::regex(R"([ \t]+)"), " ");
  }
  return lines;
}

}  // namespace

std::vector<ShownCommand> ParseShownCommands(const std::vector<std::string>& lines) {
  static const std::regex kExitComment(R"(#\s*exit\s+(\d+)\s*$)");
  std::vector<ShownCommand> commands;
  for (const std::string& line : lines) {
    // A line before the first "$ " line would reach back() on an empty vector, which is why the
    // header requires lines.front() to start with "$ ".
    if (line.rfind("$ ", 0) != 0) {
      commands.back().output.push_back(line);
      continue;
    }
    ShownCommand command;
    command.command = line.substr(2);
    std::smatch exit_comment;
    // The "# exit N" stays in the command text, where bash reads it as a comment, so the command
    // runs unchanged; "false  # exit 1" gives an exit_code of 1.
    if (std::regex_search(command.command, exit_comment, kExitComment)) {
      command.exit_code = std::stoi(exit_comment[1].str());
    }
    commands.push_back(command);
  }
  return commands;
}

std::vector<CommandRun> RunShownCommands(const std::vector<ShownCommand>& commands,
                                         const std::filesystem::path& folder) {
  // Every program the examples call is looked for in the folder that holds the command-line
  // program.
  const std::string bin = std::filesystem::path(TARN2LUMORA_CLI_PATH).parent_path().string();
  // The status is kept through the marker, so that "echo $?" in the next
  // command shows the status of this one.
  std::string script = "exec 2>&1\nexport PATH=" + SingleQuoted(bin) + ":\"$PATH\"\n";
  for (const ShownCommand& command : commands) {
    script += command.command + "\n";
    // In printf, \036 is octal for the byte kEndOfCommand, 0x1e.
    script += "status_=$?; printf '\\036%d\\n' \"$status_\"; (exit \"$status_\")\n";
  }
  const ProgramRun shell = RunProgram("/bin/bash", {"-c", script}, folder);

  std::vector<CommandRun> runs;
  std::size_t start = 0;
  // Each marker ends one command's output, and the digits after it up to the newline are that
  // command's status. Output after the last marker, from a shell that ended partway through a
  // command, gives no run.
  for (std::size_t end; (end = shell.out.find(kEndOfCommand, start)) != std::string::npos;) {
    CommandRun run;
    run.output = LinesOf(shell.out.substr(start, end - start));
    const std::size_t line_end = shell.out.find('\n', end);
    run.exit_code = std::stoi(shell.out.substr(end + 1, line_end - end - 1));
    runs.push_back(run);
    // The next command's output starts on the line after the status.
    start = line_end + 1;
  }
  return runs;
}

void CopyExamplesInto(const std::filesystem::path& folder) {
  std::filesystem::copy(std::filesystem::path(TARN2LUMORA_SOURCE_DIR) / "examples",
                        folder / "examples", std::filesystem::copy_options::recursive);
}

void ExpectRunsAsShown(const ShownExample& example, const std::filesystem::path& folder,
                       Blanks blanks) {
  const std::vector<CommandRun> runs = RunShownCommands(example.commands, folder);
  // When the shell ends early there are fewer runs than commands, and only the commands that ran
  // are compared below.
  EXPECT_EQ(runs.size(), example.commands.size())
      << example.where << ": the shell ended before the last command";
  for (std::size_t i = 0; i < runs.size() && i < example.commands.size(); ++i) {
    const ShownCommand& shown = example.commands[i];
    EXPECT_EQ(WithBlanks(runs[i].output, blanks), WithBlanks(shown.output, blanks))
        << example.where << ": $ " << shown.command;
    // A command shown without "# exit N" is checked only for what it prints.
    if (shown.exit_code) {
      EXPECT_EQ(runs[i].exit_code, *shown.exit_code) << example.where << ": $ " << shown.command;
    }
  }
}

}  // namespace tarn2lumora::testing
