#include "tests/support/run_program.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace tarn2lumora::testing {
namespace {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) throw std::runtime_error("not UTF-8: " + utf8);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                      static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// `arg` as the C runtime's parser (and CommandLineToArgvW) reads it back:
// backslashes count only before a quote, where 2n+1 of them stand for n and
// a literal quote. Written apart from the engine's quoting, which the tests
// check against this.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

HANDLE OpenInheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Text as a POSIX program would have written it: a Windows program's C
// runtime ends each line with CR LF, and the tests compare lines.
std::string WithoutCarriageReturns(std::string text) {
  std::string::size_type at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
  return text;
}

}  // namespace

StartedProgram::StartedProgram(const std::string& program,
                               const std::vector<std::string>& args,
                               const std::filesystem::path& cwd,
                               const ProgramOptions& options)
    : capture_(std::make_unique<ScopedTempDir>()),
      out_path_(options.stdout_path.empty() ? capture_->Join("stdout")
                                            : options.stdout_path),
      err_path_(capture_->Join("stderr")) {
  if (options.file_size_limit >= 0) {
    throw std::logic_error("Windows has no file size limit for a process");
  }
  // Standard input is the null device: a test never waits on a terminal.
  const Handle in(OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING));
  const Handle out(OpenInheritable(Widen(out_path_), GENERIC_WRITE, CREATE_ALWAYS));
  const Handle err(OpenInheritable(Widen(err_path_), GENERIC_WRITE, CREATE_ALWAYS));
  if (!in.valid() || !out.valid() || !err.valid()) {
    throw std::runtime_error("cannot open the files that capture the output");
  }
  const std::wstring application = Widen(program);
  std::wstring command_line = Quote(application);
  for (const std::string& arg : args) command_line += L" " + Quote(Widen(arg));

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process = {};
  // Under wine on a busy machine, a new process now and then ends while
  // wine sets it up, before any of the program runs, and the start fails
  // with ERROR_INTERNAL_ERROR: that start is made again, a few times.
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, cwd.wstring().c_str(), &startup, &process)) {
      error = ERROR_SUCCESS;
      break;
    }
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
  }
  if (error != ERROR_SUCCESS) {
    throw std::runtime_error("cannot start " + program + ": Windows error " +
                             std::to_string(error));
  }
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  pid_ = static_cast<pid_t>(process.dwProcessId);
}

StartedProgram::~StartedProgram() {
  if (process_ != nullptr && !waited_) {
    TerminateProcess(process_, 1);
    Wait();
  }
  if (process_ != nullptr) CloseHandle(process_);
}

ProgramRun StartedProgram::Wait() {
  ProgramRun run;
  if (process_ != nullptr && !waited_) {
    waited_ = true;
    DWORD code = 0;
    if (WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process_, &code)) {
      run.exit_code = static_cast<int>(code);
    }
  }
  if (out_path_ == capture_->Join("stdout")) run.out = WithoutCarriageReturns(ReadFileText(out_path_));
  run.err = WithoutCarriageReturns(ReadFileText(err_path_));
  return run;
}

ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, long file_size_limit) {
  ProgramOptions options;
  options.file_size_limit = file_size_limit;
  return StartedProgram(program, args, cwd, options).Wait();
}

bool CanLimitFileSize() { return false; }

}  // namespace tarn2lumora::testing
