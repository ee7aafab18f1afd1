/*
 * Converts DICOM value representations to their two-letter names and back, and tells the binary
 * ones from the textual ones. A single table answers all three questions: its rows follow the
 * order of the enumeration, so a new entry must take the same place in both. Queries that start
 * from an enumeration value go through one bounds-checked access, while the search by name scans
 * the rows.
 */
#include "ValueRepresentation.h"

#include "Logging.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace
  {
    struct ValueRepresentationRecord
    {
      const char* name;
      bool isBinary;
    };

    // Indexed by value minus one.
    const ValueRepresentationRecord kValueRepresentations[] = {
      {"AE", false}, {"AS", false}, {"AT", true}, {"CS", false}, {"DA", false}, {"DS", false},
      {"DT", false}, {"FL", true},  {"FD", true}, {"IS", false}, {"LO", false}, {"LT", false},
      {"OB", true},  {"OD", true},  {"OF", true}, {"OL", true},  {"OW", true},  {"PN", false},
      {"SH", false}, {"SL", true},  {"SQ", true}, {"SS", true},  {"ST", false}, {"TM", false},
      {"UC", false}, {"UI", false}, {"UL", true}, {"UN", true},  {"UR", false}, {"US", true},
      {"UT", false}};

    const size_t kCount = sizeof(kValueRepresentations) / sizeof(kValueRepresentations[0]);

    const ValueRepresentationRecord& Lookup(ValueRepresentation vr)
    {
      const int index = static_cast<int>(vr) - 1;
      // ValueRepresentation_NotSupported is 32, which gives index 31, one past the 31 rows, so it
      // throws like any stray number.
      if (index < 0 || static_cast<size_t>(index) >= kCount)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
      return kValueRepresentations[index];
    }
  }


  const char* EnumerationToString(ValueRepresentation vr)
  {
    // Answered ahead of Lookup, which would throw for this value.
    if (vr == ValueRepresentation_NotSupported)
    {
      return "Not supported";
    }
    return Lookup(vr).name;
  }

  ValueRepresentation StringToValueRepresentation(const std::string& text, bool throwIfUnsupported)
  {
    // The comparison is exact and case-sensitive: "PN" is found at index 17 and gives 18, while
    // "pn" is not found.
    for (size_t i = 0; i < kCount; i++)
    {
      if (text == kValueRepresentations[i].name)
      {
        return static_cast<ValueRepresentation>(i + 1);
      }
    }

    const std::string message = "Unsupported value representation encountered: " + text;
    if (throwIfUnsupported)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange, message);
    }
    LOG(INFO) << message;
    return ValueRepresentation_NotSupported;
  }

  // Throws for ValueRepresentation_NotSupported, unlike EnumerationToString, so callers must rule
  // that value out first.
  bool IsBinaryValueRepresentation(ValueRepresentation vr)
  {
    return Lookup(vr).isBinary;
  }
}
