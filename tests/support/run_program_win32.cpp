#include "tests/support/run_program.h"

#include <windows.h>

#include <stdexcept>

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
// a literal quote.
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
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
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

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, long file_size_limit) {
  if (file_size_limit >= 0) throw std::logic_error("no file size limits on Windows");
  ScopedTempDir capture;
  const std::filesystem::path out_path = capture.path() / "stdout";
  const std::filesystem::path err_path = capture.path() / "stderr";
  ProgramRun run;
  {
    Handle in(OpenInheritable(L"NUL", GENERIC_READ, OPEN_EXISTING));
    Handle out(OpenInheritable(out_path.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
    Handle err(OpenInheritable(err_path.wstring(), GENERIC_WRITE, CREATE_ALWAYS));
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
    if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, cwd.wstring().c_str(), &startup,
                       &process)) {
      Handle process_handle(process.hProcess);
      Handle thread_handle(process.hThread);
      DWORD code = 0;
      if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
          GetExitCodeProcess(process.hProcess, &code)) {
        run.exit_code = static_cast<int>(code);
      }
    }
  }
  run.out = ReadFileText(out_path);
  run.err = ReadFileText(err_path);
  return run;
}

bool CanLimitFileSize() { return false; }

}  // namespace tarn2lumora::testing
