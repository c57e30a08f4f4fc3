#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/io/system_names.h"
#include "engine/process/command_line.h"
#include "engine/process/last_line.h"
#include "tarn2lumora/platform.h"
#include "tarn2lumora/process.h"
#include "whole_file/messages.h"

namespace tarn2lumora {
namespace {

// The job of the program being run, or null; read by the console's control
// handler, which runs on a thread of its own.
std::atomic<HANDLE> running_job{nullptr};

// How often a wait looks at the caller's stop flag.
constexpr DWORD kStopPollMilliseconds = 50;

ProcessOutcome NotStarted(std::string error) {
  ProcessOutcome outcome;
  outcome.kind = ProcessOutcome::Kind::kNotStarted;
  outcome.error = std::move(error);
  return outcome;
}

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (valid()) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// An inheritable copy of `handle`, or null when there is none to copy.
HANDLE InheritableCopy(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}


bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// The folder to start a program in for `working_dir`: the folder itself,
// or, when its full path is longer than a current folder can be (MAX_PATH
// less 2 characters, the closing separator included; CreateProcess takes
// no "\\?\" path there), the nearest folder above it that can be one.
std::wstring StartFolder(const std::wstring& working_dir) {
  constexpr std::size_t kLongest = MAX_PATH - 2;
  if (working_dir.size() < kLongest) return working_dir;
  DWORD length = GetFullPathNameW(working_dir.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  if (length == 0 ||
      (length = GetFullPathNameW(working_dir.c_str(), length, full.data(), nullptr)) == 0 ||
      length >= full.size()) {
    return working_dir;
  }
  full.resize(length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  while (full.size() + 1 > kLongest) {
    const std::size_t slash = full.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 3) break;
    full.resize(slash);
  }
  return full;
}

class WindowsLauncher : public ProcessLauncher {
 public:
  ProcessOutcome Launch(const std::string& program, const std::vector<std::string>& args,
                        const std::string& working_dir,
                        const std::atomic<bool>* stop) override;
};

ProcessOutcome WindowsLauncher::Launch(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& working_dir,
                                       const std::atomic<bool>* stop) {
  // CreateProcess reports a missing working directory as it reports a
  // missing program; checking the folder first lets the message say which.
  const std::wstring wide_dir = StartFolder(WidenPath(working_dir));
  if (!working_dir.empty()) {
    const DWORD attributes = GetFileAttributesW(Win32Path(working_dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return NotStarted("working directory '" + working_dir +
                        "': " + whole_file::SystemErrorText(GetLastError()));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return NotStarted("working directory '" + working_dir +
                        "': " + whole_file::SystemErrorText(ERROR_DIRECTORY));
    }
  }
  // A relative program path is taken from this process's folder, as on
  // POSIX, whatever the working directory.
  std::wstring application = WidenPath(program);
  if (!program.empty()) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(application.c_str(), static_cast<DWORD>(full.size()),
                                    full.data(), nullptr);
    if (length > full.size()) {
      full.resize(length);
      length = GetFullPathNameW(application.c_str(), length, full.data(), nullptr);
    }
    if (length == 0) return NotStarted(whole_file::SystemErrorText(GetLastError()));
    full.resize(length);
    application = full;
  }

  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(FromFsPath(application));
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring command_line = WidenPath(WindowsCommandLine(argv));

  // Its standard error comes through a pipe, so that its last line is
  // kept; its standard output would mix with a listing, so it goes to
  // standard error too.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE read_raw = nullptr;
  HANDLE write_raw = nullptr;
  if (!CreatePipe(&read_raw, &write_raw, &inheritable, 0)) {
    return NotStarted(whole_file::SystemErrorText(GetLastError()));
  }
  ScopedHandle read_end(read_raw);
  ScopedHandle write_end(write_raw);
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  ScopedHandle in(InheritableCopy(GetStdHandle(STD_INPUT_HANDLE)));
  if (!in.valid()) {
    in.Reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inheritable, OPEN_EXISTING, 0, nullptr));
  }

  // A job of its own, which ends with this process: ending the job ends
  // whatever the program started.
  ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return NotStarted(whole_file::SystemErrorText(GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                          sizeof limits);

  // Only the standard handles are inherited, each named once.
  std::vector<HANDLE> inherited = {in.get(), write_end.get()};
  SIZE_T attribute_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<unsigned char> attribute_buffer(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
  const bool have_list =
      InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size) &&
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                nullptr);

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.get();
  // Both of its outputs go into the pipe: its last line is kept, and
  // nothing of it reaches this process's output.
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = write_end.get();
  if (have_list) startup.lpAttributeList = attributes;
  PROCESS_INFORMATION process = {};
  // The application name is given outright so that no search path is
  // consulted. No console window of its own: from the window program it
  // would flash up.
  const BOOL started = CreateProcessW(
      application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
      CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
          (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0),
      nullptr, working_dir.empty() ? nullptr : wide_dir.c_str(), &startup.StartupInfo,
      &process);
  const DWORD start_error = GetLastError();
  if (have_list) DeleteProcThreadAttributeList(attributes);
  write_end.Close();
  if (!started) return NotStarted(whole_file::SystemErrorText(start_error));
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);
  if (!AssignProcessToJobObject(job.get(), process.hProcess)) {
    const DWORD error = GetLastError();
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    return NotStarted(whole_file::SystemErrorText(error));
  }
  running_job.store(job.get());
  ResumeThread(process.hThread);

  // Its standard error is read on a thread of its own, so that this one can
  // look at the stop flag meanwhile; the pipe ends when the job's last
  // process has gone.
  LastLineKeeper output;
  std::thread reader([&output, pipe = read_end.get()] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) output.Take(buffer, n);
  });

  bool stopped = false;
  DWORD waited;
  while ((waited = WaitForSingleObject(process.hProcess, kStopPollMilliseconds)) ==
         WAIT_TIMEOUT) {
    if (StopRequested(stop)) {
      stopped = true;
      break;
    }
  }
  // Anything the program left running in its job ends with it.
  running_job.store(nullptr);
  TerminateJobObject(job.get(), 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  job.Close();
  reader.join();

  ProcessOutcome outcome;
  outcome.last_message = output.Get();
  DWORD exit_code = 0;
  if (stopped) {
    outcome.kind = ProcessOutcome::Kind::kStopped;
  } else if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &exit_code)) {
    outcome.kind = ProcessOutcome::Kind::kNotWaited;
    outcome.error = whole_file::SystemErrorText(GetLastError());
  } else {
    // Windows has no signals: a process ended from outside has an exit code.
    outcome.kind = ProcessOutcome::Kind::kExited;
    outcome.exit_code = static_cast<int>(exit_code);
  }
  return outcome;
}

}  // namespace

std::unique_ptr<ProcessLauncher> MakeSystemLauncher() {
  return std::make_unique<WindowsLauncher>();
}

void EndRunningProgram() {
  const HANDLE job = running_job.load();
  if (job != nullptr) TerminateJobObject(job, 1);
}

std::string CurrentExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) {
      path.resize(length);
      return NarrowPath(path);
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace tarn2lumora
