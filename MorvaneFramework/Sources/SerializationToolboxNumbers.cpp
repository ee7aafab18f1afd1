/*
 * Parses numbers and booleans from text and reports failure through the return value. The integer
 * functions share ParseIntegerValue and the floating ones ParseFloatingValue; both strip the text,
 * convert into a local and assign the result on success. The ParseFirst functions cut the text
 * with FirstItem and pass it to the matching plain parser.
 */
#include "SerializationToolbox.h"

#include "Toolbox.h"

#include <boost/lexical_cast.hpp>

#include <errno.h>
#include <stdlib.h>

namespace Morvane
{
  namespace SerializationToolbox
  {
    namespace
    {
      // The type of `result` sets the accepted range: "3000000000" fails for int32_t but fits
      // uint32_t. Characters left after the number make the conversion fail, so " 42 " gives 42
      // and "42a" is refused.
      template <typename T>
      bool ParseIntegerValue(T& result, const std::string& value, bool isUnsigned)
      {
        const std::string stripped = Toolbox::StripSpaces(value);
        if (stripped.empty() || (isUnsigned && stripped[0] == '-'))
        {
          // The library would wrap "-1" around to the largest unsigned value.
          return false;
        }

        // A separate variable keeps a failed conversion from touching the caller's value.
        T parsed;
        if (!boost::conversion::try_lexical_convert(stripped, parsed))
        {
          return false;
        }

        result = parsed;
        return true;
      }

      // strtof and strtod, because they say when the value is out of the type's range.
      template <typename T>
      bool ParseFloatingValue(T& result, const std::string& value,
                              T (*convert)(const char*, char**))
      {
        const std::string stripped = Toolbox::StripSpaces(value);
        if (stripped.empty())
        {
          return false;
        }

        // A successful strtof or strtod does not reset errno, so a value left by an earlier call
        // would be taken for a range error.
        errno = 0;
        char* end = nullptr;
        const T parsed = convert(stripped.c_str(), &end);
        // Reaching the end of the text proves that the whole of it was a number: "1.5x" stops at
        // the "x". The errno test catches range errors, so "1e39" is refused as a float but
        // accepted as a double.
        if (errno != 0 || end != stripped.c_str() + stripped.size())
        {
          return false;
        }

        result = parsed;
        return true;
      }

      // Text without a backslash is returned whole. Later items are not looked at, so "12\abc"
      // still gives 12, while "\12" has an empty first item, which the parsers refuse.
      std::string FirstItem(const std::string& value)
      {
        const size_t separator = value.find('\\');
        return separator == std::string::npos ? value : value.substr(0, separator);
      }
    }

    bool ParseInteger32(int32_t& result, const std::string& value)
    {
      return ParseIntegerValue(result, value, false);
    }

    bool ParseInteger64(int64_t& result, const std::string& value)
    {
      return ParseIntegerValue(result, value, false);
    }

    bool ParseUnsignedInteger32(uint32_t& result, const std::string& value)
    {
      return ParseIntegerValue(result, value, true);
    }

    bool ParseUnsignedInteger64(uint64_t& result, const std::string& value)
    {
      return ParseIntegerValue(result, value, true);
    }

    bool ParseFloat(float& result, const std::string& value)
    {
      return ParseFloatingValue<float>(result, value, strtof);
    }

    bool ParseDouble(double& result, const std::string& value)
    {
      return ParseFloatingValue<double>(result, value, strtod);
    }

    bool ParseFirstInteger32(int32_t& result, const std::string& value)
    {
      return ParseInteger32(result, FirstItem(value));
    }

    bool ParseFirstInteger64(int64_t& result, const std::string& value)
    {
      return ParseInteger64(result, FirstItem(value));
    }

    bool ParseFirstUnsignedInteger32(uint32_t& result, const std::string& value)
    {
      return ParseUnsignedInteger32(result, FirstItem(value));
    }

    bool ParseFirstUnsignedInteger64(uint64_t& result, const std::string& value)
    {
      return ParseUnsignedInteger64(result, FirstItem(value));
    }

    bool ParseFirstFloat(float& result, const std::string& value)
    {
      return ParseFloat(result, FirstItem(value));
    }

    bool ParseFirstDouble(double& result, const std::string& value)
    {
      return ParseDouble(result, FirstItem(value));
    }

    // Unlike the number parsers this strips nothing and compares case: " 1" and "True" both return
    // false.
    bool ParseBoolean(bool& result, const std::string& value)
    {
      if (value == "0" || value == "false")
      {
        result = false;
        return true;
      }
      else if (value == "1" || value == "true")
      {
        result = true;
        return true;
      }
      else
      {
        return false;
      }
    }
  }
}
