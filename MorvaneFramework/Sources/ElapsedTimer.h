#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <stdint.h>
#include <string>

namespace Morvane
{
  namespace Toolbox
  {
    // Measures wall-clock time on the universal clock, to the microsecond, from construction or
    // the last Restart. Not thread-safe.
    class ElapsedTimer
    {
    private:
      boost::posix_time::ptime start_;

    public:
      ElapsedTimer();

      void Restart();

      uint64_t GetElapsedMilliseconds() const;

      uint64_t GetElapsedMicroseconds() const;

      uint64_t GetElapsedNanoseconds() const;

      // As GetHumanDuration.
      std::string GetHumanElapsedDuration() const;

      // As GetHumanTransferSpeed, for `sizeInBytes` moved since the start.
      std::string GetHumanTransferSpeed(bool full, uint64_t sizeInBytes) const;
    };

    // Writes the WARNING line "ELAPSED TIMER: <message> (<microseconds> us)" once: at
    // StopAndLog, or at destruction if StopAndLog was not called.
    class ElapsedTimeLogger
    {
    private:
      ElapsedTimer timer_;
      std::string message_;
      bool logged_;

    public:
      explicit ElapsedTimeLogger(const std::string& message);

      ~ElapsedTimeLogger();

      ElapsedTimeLogger(const ElapsedTimeLogger&) = delete;
      ElapsedTimeLogger& operator=(const ElapsedTimeLogger&) = delete;

      void Restart();

      void StopAndLog();
    };
  }
}
