// Shared by the fuzz targets: a quiet log and helpers to cut one input into several.

#pragma once

#include "Logging.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace LumoraFuzzing
{
  // The parsers log their refusals; the fuzzer would spend its time writing them.
  inline void SilenceLog()
  {
    static bool done = false;
    if (!done)
    {
      static std::ostream nowhere(nullptr);
      Morvane::Logging::Initialize();
      Morvane::Logging::SetErrorWarnInfoLoggingStreams(nowhere, nowhere, nowhere);
      done = true;
    }
  }

  // The input cut at each NUL byte: a few texts from one buffer, so that the fuzzer mutates all
  // of them at once.
  inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size)
  {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; i++)
    {
      if (data[i] == 0)
      {
        parts.emplace_back();
      }
      else
      {
        parts.back().push_back(static_cast<char>(data[i]));
      }
    }
    return parts;
  }

  // A broken promise of the code under test: libFuzzer keeps the input as a crash.
  inline void Require(bool condition, const char* what)
  {
    if (!condition)
    {
      std::cerr << "property violated: " << what << std::endl;
      std::abort();
    }
  }
}
