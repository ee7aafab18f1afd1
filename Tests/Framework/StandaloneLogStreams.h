#pragma once

#include "Logging.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Points the standalone log at three in-memory streams for the life of the object and gives
// back whole lines, prefix included. On destruction the facility returns to its state at load:
// no streams, INFO and TRACE off, thread names shown.
class StandaloneLogStreams
{
private:
  std::stringstream error_;
  std::stringstream warning_;
  std::stringstream info_;

  static std::vector<std::string> Lines(const std::stringstream& stream)
  {
    std::vector<std::string> lines;
    std::istringstream input(stream.str());
    std::string line;
    while (std::getline(input, line))
    {
      lines.push_back(line);
    }
    return lines;
  }

public:
  StandaloneLogStreams()
  {
    Morvane::Logging::SetErrorWarnInfoLoggingStreams(error_, warning_, info_);
  }

  ~StandaloneLogStreams()
  {
    Morvane::Logging::Finalize();
    Morvane::Logging::EnableInfoLevel(false);
    Morvane::Logging::EnableThreadNames(true);
  }

  StandaloneLogStreams(const StandaloneLogStreams&) = delete;
  StandaloneLogStreams& operator=(const StandaloneLogStreams&) = delete;

  std::string ErrorText() const { return error_.str(); }
  std::string WarningText() const { return warning_.str(); }
  std::string InfoText() const { return info_.str(); }

  std::vector<std::string> ErrorLines() const { return Lines(error_); }
  std::vector<std::string> WarningLines() const { return Lines(warning_); }
  std::vector<std::string> InfoLines() const { return Lines(info_); }
};

// Swaps the standard error stream's buffer for a string for the life of the object.
class CapturedStandardError
{
private:
  std::stringstream captured_;
  std::streambuf* original_;

public:
  CapturedStandardError() : original_(std::cerr.rdbuf(captured_.rdbuf())) {}

  ~CapturedStandardError() { std::cerr.rdbuf(original_); }

  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  std::string Text() const { return captured_.str(); }
};
