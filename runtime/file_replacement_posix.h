// Replacing the whole content of a file on POSIX so that no crash can leave a torn file or a
// half-written one beside it: the new content is written and flushed to a file without a name
// (O_TMPFILE) that the system frees if the process dies, then linked under a temporary name and
// renamed over the file in one step, and the folder is flushed. Where the file system has no
// files without a name, a named temporary file is written instead. Temporary files that a dead
// process left behind are removed by the next process that writes in the folder. Not thread-safe:
// the caller serialises its writes.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace vexlo {

// The file now at the path, after a replacement.
struct ReplacedFile {
  struct stat info {};
  // Its modification time is one no later change of the file can leave in place: one nanosecond
  // before the clock's current tick, while every change of a file sets the time of the tick it
  // happens in. So while the file shows this time (and its other marks), its content is the one
  // written. False when the file system did not keep the time to the nanosecond.
  bool fingerprinted = false;
};

// Makes the file at `path` hold `bytes`. `old` describes the file replaced, whose owner and
// permissions the new one keeps, or is null for a new file (created with the usual permissions
// under the process's umask). The folder is never created. On failure returns nothing and sets
// `why` to what failed ("cannot write it: No space left on device"); the file is then as it was
// and nothing is left beside it.
std::optional<ReplacedFile> replaceFileContent(const std::string& path, std::string_view bytes,
                                               const struct stat* old, std::string& why);

// The name of a temporary file for `name` of this process: ".<name>.tmp-<pid>-<n>".
std::string temporaryNameFor(std::string_view name, unsigned long pid, unsigned n);

// Removes from `folder` the temporary files (named as temporaryNameFor makes them) of processes
// that no longer run, when they are at least a minute old (younger ones may belong to a live
// process this one cannot see, in another container). Runs the first time it is asked for a
// folder and then at most once a minute per folder.
void removeStaleTemporaryFiles(const std::string& folder);

}  // namespace vexlo
