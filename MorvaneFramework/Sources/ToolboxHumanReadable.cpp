/*
 * Formats sizes, durations and speeds as short texts with a unit. Sizes and durations go through
 * Scaled once they reach 1024 bytes or nanoseconds, and smaller ones are printed as whole numbers.
 * GetHumanTransferSpeed scales its own value, since it starts from a double, and reuses the other
 * two functions for the full form.
 */
#include "Toolbox.h"

#include <sstream>
#include <stdio.h>

namespace Morvane
{
  namespace
  {
    std::string TwoDecimals(double value, const char* unit)
    {
      char text[64];
      snprintf(text, sizeof(text), "%.2f%s", value, unit);
      return text;
    }

    // Divides by `step` once, then again while the value stays at or above `step` and a larger
    // unit remains.
    std::string Scaled(uint64_t value, double step, const char* const* units, size_t unitsCount)
    {
      double scaled = static_cast<double>(value) / step;
      size_t unit = 0;
      // The last unit absorbs whatever is left, so 2^50 bytes give "1024.00TB". Units are chosen
      // before rounding: 1048575 bytes stay in KB and print as "1024.00KB".
      while (scaled >= step && unit + 1 < unitsCount)
      {
        scaled /= step;
        unit++;
      }
      return TwoDecimals(scaled, units[unit]);
    }
  }

  namespace Toolbox
  {
    std::string GetHumanFileSize(uint64_t sizeInBytes)
    {
      static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};

      if (sizeInBytes < 1024)
      {
        return std::to_string(sizeInBytes) + "bytes";
      }
      return Scaled(sizeInBytes, 1024, kUnits, sizeof(kUnits) / sizeof(kUnits[0]));
    }

    std::string GetHumanDuration(uint64_t durationInNanoseconds)
    {
      static const char* const kUnits[] = {"us", "ms", "s"};

      if (durationInNanoseconds < 1024)
      {
        return std::to_string(durationInNanoseconds) + "ns";
      }
      return Scaled(durationInNanoseconds, 1000, kUnits, sizeof(kUnits) / sizeof(kUnits[0]));
    }

    std::string GetHumanTransferSpeed(bool full, uint64_t sizeInBytes,
                                      uint64_t durationInNanoseconds)
    {
      static const char* const kUnits[] = {"kbps", "Mbps", "Gbps"};

      // A transfer too short for the clock counts as one nanosecond rather than infinitely fast.
      const double nanoseconds =
        static_cast<double>(durationInNanoseconds == 0 ? 1 : durationInNanoseconds);
      // Computed in double because the product would overflow 64 bits from about 2.3 GB on. For
      // 1000000 bytes in one second, speed is 8000000, printed as "8.00Mbps".
      double speed = static_cast<double>(sizeInBytes) * 8.0 * 1e9 / nanoseconds;

      std::string text;
      if (speed < 1000)
      {
        // The stream's default format drops trailing zeros and keeps six significant digits, as in
        // "8bps" or "333.333bps".
        std::ostringstream plain;
        plain << speed << "bps";
        text = plain.str();
      }
      else
      {
        speed /= 1000;
        size_t unit = 0;
        while (speed >= 1000 && unit + 1 < sizeof(kUnits) / sizeof(kUnits[0]))
        {
          speed /= 1000;
          unit++;
        }
        text = TwoDecimals(speed, kUnits[unit]);
      }

      if (full)
      {
        // Uses the duration as passed in, so a zero duration is shown as "0ns".
        return GetHumanFileSize(sizeInBytes) + " in " + GetHumanDuration(durationInNanoseconds) +
               " = " + text;
      }
      else
      {
        return text;
      }
    }
  }
}
