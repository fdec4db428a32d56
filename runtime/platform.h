// The platform seam: everything the plugin needs from the operating system, behind one small
// interface with one implementation file per platform (platform_windows.cpp, platform_posix.cpp),
// chosen by the build. Nothing above this header knows which platform it runs on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexlo {

// One value to write: `key` of `section` is to hold `value`.
struct ProfileValueWrite {
  std::string_view section;
  std::string_view key;
  std::string_view value;
};

// The outcome of reading one value of a profile file.
struct ProfileRead {
  std::string value;    // the value, or the default when the file, the section or the key is absent
  std::string failure;  // empty, or why a file that is there (or may be) could not be read, naming
                        // it ("cannot read <file>: Too many open files"); `value` is then the default
  bool failed() const { return !failure.empty(); }
};

// Reading and writing one value of a profile (INI) file, as the platform does it. File, section and
// key names and values are GBK texts passed byte for byte; file names are Windows paths
// ("<run directory>\plugin\<name>.ini"), which a POSIX implementation maps to its own spelling.
// Every call is one complete access of the file: it looks at the file, and sees any change made to
// it since the last call (a copy of a file is used only while the file is provably unchanged).
class ProfileFiles {
 public:
  virtual ~ProfileFiles() = default;

  // Returns the value of `key` in the first section named `section` of `file`: at most 10239
  // bytes, never cut inside a double-byte character. Returns `defaultText` when the file, its
  // folder, the section or the key is absent; and when the file is there but cannot be read, with
  // the failure told (on Windows only where the system tells it). REQUIRES: file, section and key
  // are not empty.
  virtual ProfileRead read(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultText) = 0;

  // The value alone of read(): a file that cannot be read gives the default.
  std::string readValue(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view defaultText) {
    return read(file, section, key, defaultText).value;
  }

  // Makes `key` of `section` hold `value` (creating the file or the section when missing, never a
  // folder). Returns false when the write failed; the file is then as it was. On POSIX a failed
  // write is told in one line on standard error (what, which file, why).
  virtual bool writeValue(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view value) = 0;

  // Makes each entry of `writes` hold its value, applied in their order (a later entry of the same
  // key wins). Where the platform can, the entries land together in one access of the file: all
  // of them or, when the write fails, none (POSIX). Elsewhere this is one writeValue after
  // another. Returns false when a write failed.
  virtual bool writeValues(std::string_view file, std::span<const ProfileValueWrite> writes) {
    bool ok = true;
    for (const ProfileValueWrite& w : writes) ok = writeValue(file, w.section, w.key, w.value) && ok;
    return ok;
  }
};

// The platform's profile files: the system's profile functions on Windows, our portable engine
// elsewhere. Lives for the whole process.
ProfileFiles& platformProfileFiles();

// The directory of the host's executable, as a GBK text without a trailing separator, fixed when
// the module is loaded (on POSIX, the environment variable VEXLO_RUN_DIRECTORY, read once at load,
// takes its place when set). Empty when it cannot be found.
const std::string& platformRunDirectory();

// Milliseconds since the system started, reduced modulo 2^32.
std::uint32_t platformMilliseconds();

// Writes one line for the person who runs the host (a failed read or write of a profile file): to
// standard error, where the process has one (a Windows host without a console has none). `line`
// is in the encoding of the platform's paths (UTF-8 on POSIX, the ANSI code page on Windows),
// without its line end.
void platformReportLine(std::string_view line);

// Reports a fatal fault (exhausted memory, an element beyond the end of an array) and ends the
// process at once: a message box without owner on Windows, a line on standard error elsewhere.
[[noreturn]] void platformFatalFault(std::string_view message);

}  // namespace vexlo
