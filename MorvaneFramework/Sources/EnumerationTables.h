#pragma once

#include "MorvaneException.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace Morvane
{
  // One member of an enumeration and its text form: the enumerations are tables of these, and
  // both directions of the conversion read the same table.
  template <typename Enumeration>
  struct EnumerationText
  {
    Enumeration value;
    const char* text;
  };

  template <typename Enumeration, size_t Size>
  const char* LookupEnumerationText(const EnumerationText<Enumeration> (&table)[Size],
                                    Enumeration value)
  {
    for (const EnumerationText<Enumeration>& entry : table)
    {
      if (entry.value == value)
      {
        return entry.text;
      }
    }
    throw MorvaneException(ErrorCode_ParameterOutOfRange);
  }

  // Exact, case-sensitive; false when no member has this text.
  template <typename Enumeration, size_t Size>
  bool LookupEnumerationValue(Enumeration& value, const EnumerationText<Enumeration> (&table)[Size],
                              const std::string& text)
  {
    for (const EnumerationText<Enumeration>& entry : table)
    {
      if (text == entry.text)
      {
        value = entry.value;
        return true;
      }
    }
    return false;
  }

  template <typename Enumeration, size_t Size>
  Enumeration ParseEnumeration(const EnumerationText<Enumeration> (&table)[Size],
                               const std::string& text)
  {
    Enumeration value;
    if (!LookupEnumerationValue(value, table, text))
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return value;
  }
}
