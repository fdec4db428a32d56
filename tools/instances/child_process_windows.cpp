// Processes and pipes on Windows: CreateProcessW with anonymous pipes as the child's standard input
// and output. Our handles are never inheritable; the child's ends become inheritable only for the
// one CreateProcessW that passes them on, named in its list of handles to inherit, and starts are
// taken one at a time, so that no child inherits another one's pipe (which would keep it open after
// that one died).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "tools/instances/child_process.h"

namespace vexlo::instances {
namespace {

// Copies the bytes into a u8string so that std::filesystem::path decodes them as UTF-8 rather than
// in the active code page, then takes the UTF-16 form.
std::wstring widen(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// One argument as the C run time's command-line parser reads it back: quoted when it holds a blank
// or a quote, with the backslashes before a quote (and before the closing quote) doubled.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument is quoted, because it would vanish from the command line without quotes. Any
  // argument with no blank and no quote passes unchanged.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, plus one more that escapes the quote. For example
    // a\"b becomes a\\\"b inside the quotes. Backslashes followed by any other character are kept
    // as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string systemError(const char* what) {
  return std::string(what) + " (system error " + std::to_string(GetLastError()) + ")";
}

std::string exitText(DWORD code) {
  // Exit codes with both top bits set are the system's error status values, which a process ended
  // by an unhandled exception reports. They are shown in hex.
  if (code >= 0xC0000000u) {
    char text[32];
    std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
  }
  return "exit status " + std::to_string(code);
}

bool writeAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a DWORD count, so each call is capped at 1 MiB. A write of zero bytes counts
    // as failure, which keeps the loop from spinning.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool readAll(HANDLE handle, char* data, std::size_t size) {
  while (size > 0) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    // Zero bytes read means the writing end was closed, that is the end of the stream, and it is
    // reported like a failure.
    if (!ReadFile(handle, data, chunk, &got, nullptr) || got == 0) return false;
    data += got;
    size -= got;
  }
  return true;
}

// The handle is reset to null, so a second close (by finish and then the destructor) does nothing.
// Both null and INVALID_HANDLE_VALUE count as no handle.
void closeHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

class ParentChannel : public ByteChannel {
 public:
  ParentChannel(HANDLE in, HANDLE out) : in_(in), out_(out) {}
  ~ParentChannel() override {
    closeHandle(in_);
    closeHandle(out_);
  }
  bool write(std::string_view bytes) override { return writeAll(out_, bytes); }
  bool read(char* data, std::size_t size) override { return readAll(in_, data, size); }

 private:
  HANDLE in_, out_;
};

// The lock spans the window in which the child's ends are inheritable, so that a start on another
// thread cannot hand them to its own child.
std::mutex& startMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

struct ChildProcess::Native {
  HANDLE process = nullptr;
  DWORD id = 0;
  HANDLE toChild = nullptr;    // our end of its standard input
  HANDLE fromChild = nullptr;  // our end of its standard output
  std::optional<std::string> end;
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// finish closes only the pipes. The process handle is closed here, after finish, so that ended()
// can still query it.
ChildProcess::~ChildProcess() {
  finish();
  closeHandle(native_->process);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments,
                                                  std::string& error) {
  auto native = std::make_unique<Native>();
  HANDLE childIn = nullptr, childOut = nullptr, childError = nullptr;
  // A null security descriptor makes both ends non-inheritable. The child reads childIn, and we
  // write toChild.
  if (!CreatePipe(&childIn, &native->toChild, nullptr, 0)) {
    error = systemError("no pipe");
    return nullptr;
  }
  if (!CreatePipe(&native->fromChild, &childOut, nullptr, 0)) {
    error = systemError("no pipe");
    closeHandle(childIn);
    closeHandle(native->toChild);
    return nullptr;
  }
  // The program is also the first word of the command line, quoted the same way, because the
  // child's run time reads it back as argv[0].
  std::wstring commandLine = quoted(program.wstring());
  for (const std::string& argument : arguments) commandLine += L" " + quoted(widen(argument));

  PROCESS_INFORMATION created{};
  BOOL started = FALSE;
  {
    std::lock_guard guard(startMutex());
    SetHandleInformation(childIn, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(childOut, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const HANDLE ownError = GetStdHandle(STD_ERROR_HANDLE);
    if (ownError != nullptr && ownError != INVALID_HANDLE_VALUE) {
      // An inheritable copy of our standard error is made because the original need not be
      // inheritable. If the copy fails, childError stays null and only two handles are listed.
      DuplicateHandle(GetCurrentProcess(), ownError, GetCurrentProcess(), &childError, 0, TRUE,
                      DUPLICATE_SAME_ACCESS);
    }
    // Only these handles pass, even when something else in this process made a handle
    // inheritable (a socket of a network library, say).
    HANDLE inherited[3] = {childIn, childOut, childError};
    const DWORD count = childError != nullptr ? 3 : 2;
    SIZE_T size = 0;
    // This first call, with no list, only reports the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> storage(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    const bool listed =
        InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                  count * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childIn;
    startup.StartupInfo.hStdOutput = childOut;
    startup.StartupInfo.hStdError = childError;
    // If the handle list could not be built, the start goes ahead without it and passes every
    // inheritable handle.
    startup.lpAttributeList = listed ? attributes : nullptr;
    // bInheritHandles must be TRUE for any handle to pass at all. The handle list then narrows
    // what passes.
    started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_PROCESS_GROUP | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
                             nullptr, nullptr, &startup.StartupInfo, &created);
    // The error text is made at once, while GetLastError still holds CreateProcessW's code and
    // before the calls below can change it.
    if (!started) error = systemError(("cannot start " + program.string()).c_str());
    if (listed) DeleteProcThreadAttributeList(attributes);
    // Our copies of the child's ends are closed whatever the outcome. Once only the child holds
    // them, its death ends our reads and writes.
    closeHandle(childIn);
    closeHandle(childOut);
    closeHandle(childError);
  }
  if (!started) {
    closeHandle(native->toChild);
    closeHandle(native->fromChild);
    return nullptr;
  }
  CloseHandle(created.hThread);
  native->process = created.hProcess;
  native->id = created.dwProcessId;
  return std::make_unique<ChildProcess>(std::move(native));
}

bool ChildProcess::write(std::string_view bytes) {
  return native_->toChild != nullptr && writeAll(native_->toChild, bytes);
}

bool ChildProcess::read(char* data, std::size_t size) {
  return native_->fromChild != nullptr && readAll(native_->fromChild, data, size);
}

std::optional<std::string> ChildProcess::ended() {
  if (!native_->end && WaitForSingleObject(native_->process, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(native_->process, &code);
    native_->end = exitText(code);
  }
  return native_->end;
}

std::string ChildProcess::finish() {
  // Closing the child's input gives the worker the end of its stream, which asks it to end.
  closeHandle(native_->toChild);
  closeHandle(native_->fromChild);
  if (!ended()) {
    // Waits up to 5000 ms. After that it kills the child with code 1 and waits without limit, so
    // that the exit code is settled before it is read.
    if (WaitForSingleObject(native_->process, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(native_->process, 1);
      WaitForSingleObject(native_->process, INFINITE);
    }
    ended();
  }
  return native_->end.value_or("ended");
}

long ChildProcess::id() const { return static_cast<long>(native_->id); }

std::unique_ptr<ByteChannel> takeParentChannel() {
  // Critical errors, crashes and missing files then produce no dialog that would stall a worker
  // nobody sees.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  HANDLE in = nullptr, out = nullptr;
  const HANDLE self = GetCurrentProcess();
  // The copies are not inheritable, so no process the worker starts holds the channel. If the
  // first copy fails, `in` stays null and closing it does nothing.
  if (!DuplicateHandle(self, GetStdHandle(STD_INPUT_HANDLE), self, &in, 0, FALSE,
                       DUPLICATE_SAME_ACCESS) ||
      !DuplicateHandle(self, GetStdHandle(STD_OUTPUT_HANDLE), self, &out, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    closeHandle(in);
    return nullptr;
  }
  // Standard output (the handle and the C run time's descriptor) now goes to standard error.
  std::fflush(stdout);
  // Both the C run time's descriptor 1 and the Win32 standard output handle are pointed at
  // standard error. Code that uses either one no longer reaches the channel.
  _dup2(_fileno(stderr), _fileno(stdout));
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  return std::make_unique<ParentChannel>(in, out);
}

std::filesystem::path currentProgram() {
  // 32768 wide characters is the longest extended path. A truncated result returns the full buffer
  // size and a failure returns 0, and both leave an empty path.
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  return std::filesystem::path(path);
}

long currentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace vexlo::instances
