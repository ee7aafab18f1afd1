/*
 * Measures elapsed time as the difference between two readings of the universal clock, and logs it
 * for a named operation. The other units and the human-readable forms derive from
 * GetElapsedMicroseconds, so its protection against a negative difference covers them all.
 */
#include "ElapsedTimer.h"

#include "Logging.h"
#include "Toolbox.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace Morvane
{
  namespace Toolbox
  {
    ElapsedTimer::ElapsedTimer() : start_(boost::posix_time::microsec_clock::universal_time()) {}

    void ElapsedTimer::Restart()
    {
      start_ = boost::posix_time::microsec_clock::universal_time();
    }

    uint64_t ElapsedTimer::GetElapsedMicroseconds() const
    {
      const int64_t elapsed =
        (boost::posix_time::microsec_clock::universal_time() - start_).total_microseconds();

      // The universal clock may be set back while we measure.
      return elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed);
    }

    uint64_t ElapsedTimer::GetElapsedMilliseconds() const
    {
      // Integer division truncates: 1999 microseconds give 1 millisecond.
      return GetElapsedMicroseconds() / 1000;
    }

    uint64_t ElapsedTimer::GetElapsedNanoseconds() const
    {
      // The clock readings are in microseconds, so the result is a multiple of 1000 and carries no
      // finer precision.
      return GetElapsedMicroseconds() * 1000;
    }

    std::string ElapsedTimer::GetHumanElapsedDuration() const
    {
      return Toolbox::GetHumanDuration(GetElapsedNanoseconds());
    }

    std::string ElapsedTimer::GetHumanTransferSpeed(bool full, uint64_t sizeInBytes) const
    {
      return Toolbox::GetHumanTransferSpeed(full, sizeInBytes, GetElapsedNanoseconds());
    }

    ElapsedTimeLogger::ElapsedTimeLogger(const std::string& message) :
      message_(message),
      logged_(false)
    {
    }

    ElapsedTimeLogger::~ElapsedTimeLogger()
    {
      if (!logged_)
      {
        StopAndLog();
      }
    }

    void ElapsedTimeLogger::Restart()
    {
      // Moves only the starting point; the logged flag keeps its value.
      timer_.Restart();
    }

    void ElapsedTimeLogger::StopAndLog()
    {
      LOG(WARNING) << "ELAPSED TIMER: " << message_ << " (" << timer_.GetElapsedMicroseconds()
                   << " us)";
      // Tells the destructor that the line has already been written.
      logged_ = true;
    }
  }
}
