#include "engine/process.h"

#include <windows.h>

#include <string>

namespace tarn2lumora {
namespace {

std::string LastErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length)
                                   : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' ||
          message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

ProcessOutcome NotStarted(std::string error) {
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::kNotStarted;
  outcome.error = std::move(error);
  return outcome;
}

// Appends `arg` so that the C runtime's command-line parser gives it back
// unchanged: quotes around it when it is empty or holds blanks or quotes,
// backslashes doubled where they come before a quote, quotes escaped.
void AppendQuoted(const std::string& arg, std::string* command_line) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    *command_line += arg;
    return;
  }
  *command_line += '"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == '\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      // They come before the closing quote: double them all.
      command_line->append(backslashes * 2, '\\');
      break;
    }
    if (*it == '"') {
      command_line->append(backslashes * 2 + 1, '\\');
      *command_line += '"';
    } else {
      command_line->append(backslashes, '\\');
      *command_line += *it;
    }
  }
  *command_line += '"';
}

}  // namespace

ProcessOutcome ProcessLauncher::Launch(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir) {
  // CreateProcess takes a relative program path from the caller's folder,
  // not from `working_dir`, so it needs no adjustment here.
  std::string command_line;
  AppendQuoted(program, &command_line);
  for (const std::string& arg : args) {
    command_line += ' ';
    AppendQuoted(arg, &command_line);
  }

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // The application name is given outright so that no search path is
  // consulted; the command line is writable as CreateProcessA requires.
  if (!CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                      TRUE, 0, nullptr,
                      working_dir.empty() ? nullptr : working_dir.c_str(),
                      &startup, &process)) {
    return NotStarted(LastErrorText(GetLastError()));
  }
  CloseHandle(process.hThread);

  ProcessOutcome outcome;
  DWORD exit_code = 0;
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &exit_code)) {
    outcome = NotStarted("cannot be waited for: " +
                         LastErrorText(GetLastError()));
  } else {
    // Windows has no signals: a process ended from outside has an exit code.
    outcome.kind = ProcessOutcome::Kind::kExited;
    outcome.exit_code = static_cast<int>(exit_code);
  }
  CloseHandle(process.hProcess);
  return outcome;
}

std::string CurrentExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(
        nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace tarn2lumora
