#pragma once

#include "StandaloneLogStreams.h"

#include <string>
#include <vector>

// The standalone log in memory with INFO on, handing back the messages of one level without
// their prefix. Tests run one at a time per process.
class LogCapture : public StandaloneLogStreams
{
private:
  static std::vector<std::string> WithoutPrefix(const std::vector<std::string>& lines)
  {
    std::vector<std::string> messages;
    for (const std::string& line : lines)
    {
      // The prefix ends at the first "] ": date, thread, source file and line.
      const size_t end = line.find("] ");
      messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
  }

public:
  LogCapture() { Morvane::Logging::EnableInfoLevel(true); }

  std::vector<std::string> Errors() const { return WithoutPrefix(ErrorLines()); }

  std::vector<std::string> Infos() const { return WithoutPrefix(InfoLines()); }

  bool IsEmpty() const
  {
    return ErrorText().empty() && WarningText().empty() && InfoText().empty();
  }
};
