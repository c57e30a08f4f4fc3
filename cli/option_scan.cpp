/*
 * Finds, before CLI11 parses, the first argument that names no option of the app, and on Windows
 * rewrites slash forms of known options in argv to their dash forms. ScanOptions builds its lists
 * of known and value-taking names from the app's options, then walks argv. ParseCommandLine calls
 * it first and keeps its result alive through app.parse, since argv may point into the scan's
 * strings. Formatter and UseOurHelp put the program's own usage lines into CLI11's help.
 */
#include "option_scan.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "options.h"

namespace tarn2lumora::cli {

OptionScan ScanOptions(const CLI::App& app, int argc, char** argv,
                       bool slash_options) {
  std::vector<std::string> known;
  std::vector<std::string> taking_values;
  for (const CLI::Option* option : app.get_options()) {
    std::vector<std::string> names;
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    known.insert(known.end(), names.begin(), names.end());
    // A flag has a type size of 1 too, but takes no value.
    if (option->get_items_expected_max() > 0 && !option->get_positional()) {
      taking_values.insert(taking_values.end(), names.begin(), names.end());
    }
  }
  OptionScan scan;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
#ifdef _WIN32
    // Windows programs give their help for /?; no file there is named "?".
    if (arg == "/?") {
      scan.help = true;
      return scan;
    }
#endif
    if (slash_options && arg.size() > 1 && arg[0] == '/') {
      const std::size_t colon = arg.find(':');
      // With no colon, colon - 1 wraps to the largest size_t, so substr takes the rest: "/replace"
      // gives "replace", and "/game:ZELD" gives "game".
      const std::string slash_name = arg.substr(1, colon - 1);
      std::string option;
      for (const char* dashes : {"--", "-"}) {
        // A one-letter name is tried only with "-" and a longer one only with "--": "/q" becomes
        // "-q" and "/quiet" becomes "--quiet"; the first match ends the search.
        if (option.empty() && (slash_name.size() == 1) == (dashes[1] == '\0') &&
            std::find(known.begin(), known.end(), dashes + slash_name) != known.end()) {
          option = dashes + slash_name;
        }
      }
      if (option.empty()) continue;  // a path
      if (colon != std::string::npos) {
        // A long option takes its value after "=", a short one right after its name: "/game:ZELD"
        // becomes "--game=ZELD".
        option += option[1] == '-' ? "=" : "";
        option += arg.substr(colon + 1);
      }
      // A deque keeps earlier elements in place when another is pushed, so the argv entries
      // already pointed at them stay valid.
      scan.translated.push_back(std::move(option));
      argv[i] = scan.translated.back().data();
      if (colon == std::string::npos &&
          std::find(taking_values.begin(), taking_values.end(),
                    scan.translated.back()) != taking_values.end()) {
        ++i;  // its value, whatever it begins with
      }
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') continue;
    // The name stops at "=": "--game=ZELD" is looked up as "--game".
    std::string name = arg.substr(0, arg.find('='));
    // Short flags may be grouped: -lq.
    if (name[1] != '-' && name.size() > 2) name = name.substr(0, 2);
    if (std::find(known.begin(), known.end(), name) != known.end()) {
      // Its value, which may begin with "-", is not an option.
      if (arg.find('=') == std::string::npos &&
          std::find(taking_values.begin(), taking_values.end(), name) !=
              taking_values.end()) {
        ++i;
      }
      continue;
    }
    // The scan stops at the first unknown option, so only that one is reported, with at most one
    // suggestion.
    scan.unknown = "unknown option '" + name + "'";
    const std::string closest = ClosestOption(name, known);
    if (!closest.empty()) scan.unknown += "; did you mean '" + closest + "'?";
    return scan;
  }
  return scan;
}

namespace {

// Replaces CLI11's generated usage line with fixed text, ignoring the app and text it is passed;
// the rest of the help stays CLI11's.
class Formatter : public CLI::Formatter {
 public:
  explicit Formatter(const char* usage) : usage_(usage) {}
  std::string make_usage(const CLI::App*, std::string) const override {
    return usage_;
  }

 private:
  const char* usage_;
};

}  // namespace

void UseOurHelp(CLI::App& app, const char* usage) {
  auto formatter = std::make_shared<Formatter>(usage);
  formatter->column_width(26);
  formatter->label("REQUIRED", "");
  app.formatter(std::move(formatter));
}

int PrintHelpOrVersion(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream out;
  // app.exit writes the help or version text into `out`, any error text to std::cerr, and returns
  // CLI11's exit code for `e`.
  const int code = app.exit(e, out, std::cerr);
  std::cout << out.str();
  return code == 0 ? 0 : 1;
}

std::string InOurShape(std::string message) {
  if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' &&
      message[1] >= 'a' && message[1] <= 'z') {
    // Only a capital followed by a lower-case letter is lowered: "Could not ..." becomes "could
    // not ...", while "OUTDIR ..." and one-letter messages stay.
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  }
  return message;
}

int ParseCommandLine(CLI::App& app, int argc, char** argv,
                     const CommandLineWords& words,
                     const std::function<void()>& check) {
  // Every refusal has one shape: "program: message", then the usage lines and a pointer to --help,
  // and the result 1.
  const auto refuse = [&words](const std::string& message) {
    std::cerr << words.program << ": " << message << '\n'
              << words.usage << "Run '" << words.program << " --help' for more.\n";
    return 1;
  };
  // The scan holds the arguments it translated until the parse is done.
  const OptionScan scan = ScanOptions(app, argc, argv);
  if (scan.help) return PrintHelpOrVersion(app, CLI::CallForHelp());
  if (!scan.unknown.empty()) return refuse(scan.unknown);
  try {
    app.parse(argc, argv);
    check();
  } catch (const CLI::CallForHelp& e) {
    return PrintHelpOrVersion(app, e);
  } catch (const CLI::CallForVersion& e) {
    return PrintHelpOrVersion(app, e);
  } catch (const CLI::ParseError& e) {
    // What `check` throws is a ParseError too, so it is worded by words.message like the parser's
    // own errors.
    return refuse(words.message(e));
  }
  return -1;
}

}  // namespace tarn2lumora::cli
