#pragma once

#include "Logging.h"

#include <sstream>
#include <string>
#include <vector>

// Routes the standalone log into memory for the life of the object, INFO level on, and hands
// back the messages of one level without their prefix. Tests run one at a time per process.
class LogCapture
{
private:
  std::stringstream error_;
  std::stringstream warning_;
  std::stringstream info_;

  static std::vector<std::string> Messages(const std::stringstream& stream)
  {
    std::vector<std::string> messages;
    std::istringstream lines(stream.str());
    std::string line;
    while (std::getline(lines, line))
    {
      // The prefix ends at the first "] ": date, thread, source file and line.
      const size_t end = line.find("] ");
      messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
  }

public:
  LogCapture()
  {
    Morvane::Logging::EnableInfoLevel(true);
    Morvane::Logging::SetErrorWarnInfoLoggingStreams(error_, warning_, info_);
  }

  ~LogCapture()
  {
    Morvane::Logging::Finalize();
    Morvane::Logging::EnableInfoLevel(false);
  }

  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Errors() const
  {
    return Messages(error_);
  }

  std::vector<std::string> Infos() const
  {
    return Messages(info_);
  }

  bool IsEmpty() const
  {
    return error_.str().empty() && warning_.str().empty() && info_.str().empty();
  }
};
