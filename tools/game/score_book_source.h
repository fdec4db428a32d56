// What the game layer reads of the score book: the answer stored for a group, read as the plugin
// reads it, and every sender's record. Every call reads the file afresh (nothing is cached, so hand
// edits count at once).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform.h"
#include "tools/run_lock/run_directory_lock.h"
#include "tools/scores/score_board.h"

namespace vexlo::game {

class ScoreBookSource {
 public:
  virtual ~ScoreBookSource() = default;

  // The group's stored answer as the plugin's 提示 shows it: the value of the group in 群答案, or
  // 问题答案 when the group has none (GBK).
  virtual std::string groupAnswer(std::string_view groupId) = 0;

  // Every sender with a record, each value counted as the plugin counts it; none when the book is
  // missing or cannot be read.
  virtual std::vector<tools::ScoreRow> senders() = 0;
};

// The score book of a run directory: the group's answer through the platform's profile access
// (the very read the plugin makes), the senders from the file's bytes.
class ScoreBookFile : public ScoreBookSource {
 public:
  // `runDirectory` is the run directory as profile access expects it (GBK); `file` the score book
  // in the file system's own spelling.
  ScoreBookFile(ProfileFiles& profiles, std::string runDirectory, std::filesystem::path file);

  std::string groupAnswer(std::string_view groupId) override;
  std::vector<tools::ScoreRow> senders() override;

 private:
  ProfileFiles& profiles_;
  std::string runDirectory_;
  std::filesystem::path file_;
};

// A score book read under its run directory's lock, so that a read never meets another process's
// write half done (the Windows profile functions rewrite the file in place).
class LockedScoreBook : public ScoreBookSource {
 public:
  // `lock` must outlive the book.
  LockedScoreBook(std::unique_ptr<ScoreBookSource> book, run_lock::RunDirectoryLock& lock)
      : book_(std::move(book)), lock_(lock) {}

  std::string groupAnswer(std::string_view groupId) override {
    const auto held = lock_.hold();
    return book_->groupAnswer(groupId);
  }
  std::vector<tools::ScoreRow> senders() override {
    const auto held = lock_.hold();
    return book_->senders();
  }

 private:
  std::unique_ptr<ScoreBookSource> book_;
  run_lock::RunDirectoryLock& lock_;
};

}  // namespace vexlo::game
