// Shell examples as the README and the manual pages show them: "$ command"
// lines, each followed by the lines it prints. They are run as written, one
// example in one shell, and what each command prints is compared with what
// the example shows.
#ifndef TARN2LUMORA_TESTS_DOCS_SHELL_EXAMPLES_H_
#define TARN2LUMORA_TESTS_DOCS_SHELL_EXAMPLES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarn2lumora::testing {

struct ShownCommand {
  std::string command;              // the text after "$ "
  std::vector<std::string> output;  // the lines shown after it
  // The status a trailing "# exit N" shows; a command without one is not
  // checked for its status, only for what it prints.
  std::optional<int> exit_code;
};

struct ShownExample {
  std::string where;  // "README.md:120", for messages
  std::vector<ShownCommand> commands;
};

// The commands of `lines`: each "$ " line starts one, and the lines up to the
// next "$ " line are its output. REQUIRES: lines.front() starts with "$ ".
std::vector<ShownCommand> ParseShownCommands(const std::vector<std::string>& lines);

// What one command printed on standard output and standard error together,
// as lines, and its status.
struct CommandRun {
  std::vector<std::string> output;
  int exit_code = -1;
};

// Runs the commands one after another in one bash, in `folder`, with the
// folder of the project's programs first on PATH. The runs of the commands
// that ended, in order: fewer than the commands when the shell ended early.
std::vector<CommandRun> RunShownCommands(const std::vector<ShownCommand>& commands,
                                         const std::filesystem::path& folder);

// Copies the project's examples/ into `folder`, so that the examples'
// relative paths name there what they name in the project folder.
void CopyExamplesInto(const std::filesystem::path& folder);

enum class Blanks {
  kExact,   // every blank as shown
  kAnyRun,  // a run of blanks, spaces or tabs, matches any other run
};

// Runs `example` in `folder` and expects every command to print what it
// shows, and to end with the status it shows.
void ExpectRunsAsShown(const ShownExample& example, const std::filesystem::path& folder,
                       Blanks blanks = Blanks::kExact);

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_DOCS_SHELL_EXAMPLES_H_
