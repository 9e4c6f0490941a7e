// The terminal of a command: the dialogue's report code asks its questions
// (a userid, a date range) and gets the answers the command line gave; what
// it prints on the console goes nowhere, and warnings go to standard error.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/platform.h"

namespace palimber {

class ScriptedAnswers : public Terminal {
 public:
  explicit ScriptedAnswers(std::vector<std::string> answers = {})
      : answers_(answers.begin(), answers.end()) {}
  IoResult write(std::string_view) override { return IoResult::success(); }
  IoResult flush() override { return IoResult::success(); }
  void writeError(std::string_view text) override;
  ReadStatus readLine(const std::string&, std::string* line) override {
    if (answers_.empty()) return ReadStatus::kEndOfInput;
    *line = answers_.front();
    answers_.pop_front();
    return ReadStatus::kLine;
  }
  bool inputIsTerminal() const override { return false; }
  bool outputIsTerminal() const override { return false; }
  void waitForKey() override {}
  void warn(std::string_view line) override;
  void add(std::string answer) { answers_.push_back(std::move(answer)); }

 private:
  std::deque<std::string> answers_;
};

}  // namespace palimber
