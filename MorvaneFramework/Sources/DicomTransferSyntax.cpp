/*
 * Maps transfer syntaxes to their UIDs and back through one constant table whose row number is the
 * enumeration value. Going from value to UID or retired flag is a bounds-checked array access in
 * Lookup, while going from UID to value is a linear search that casts the matching row number
 * back. The rows must therefore stay in the order of the enumeration.
 */
#include "DicomTransferSyntax.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace
  {
    // One row of the table. It does not store its enumeration value, so a row inserted or moved
    // without the same change in the enumeration would silently shift the UIDs of those after it.
    struct TransferSyntaxRecord
    {
      const char* uid;
      bool isRetired;
    };

    // Indexed by value.
    const TransferSyntaxRecord kTransferSyntaxes[] = {
      {"1.2.840.10008.1.2", false},       {"1.2.840.10008.1.2.1", false},
      {"1.2.840.10008.1.2.1.99", false},  {"1.2.840.10008.1.2.2", false},
      {"1.2.840.10008.1.2.4.50", false},  {"1.2.840.10008.1.2.4.51", false},
      {"1.2.840.10008.1.2.4.52", true},   {"1.2.840.10008.1.2.4.53", true},
      {"1.2.840.10008.1.2.4.54", true},   {"1.2.840.10008.1.2.4.55", true},
      {"1.2.840.10008.1.2.4.56", true},   {"1.2.840.10008.1.2.4.57", false},
      {"1.2.840.10008.1.2.4.58", true},   {"1.2.840.10008.1.2.4.59", true},
      {"1.2.840.10008.1.2.4.60", true},   {"1.2.840.10008.1.2.4.61", true},
      {"1.2.840.10008.1.2.4.62", true},   {"1.2.840.10008.1.2.4.63", true},
      {"1.2.840.10008.1.2.4.64", true},   {"1.2.840.10008.1.2.4.65", true},
      {"1.2.840.10008.1.2.4.66", true},   {"1.2.840.10008.1.2.4.70", false},
      {"1.2.840.10008.1.2.4.80", false},  {"1.2.840.10008.1.2.4.81", false},
      {"1.2.840.10008.1.2.4.90", false},  {"1.2.840.10008.1.2.4.91", false},
      {"1.2.840.10008.1.2.4.92", false},  {"1.2.840.10008.1.2.4.93", false},
      {"1.2.840.10008.1.2.4.94", false},  {"1.2.840.10008.1.2.4.95", false},
      {"1.2.840.10008.1.2.4.100", false}, {"1.2.840.10008.1.2.4.101", false},
      {"1.2.840.10008.1.2.4.102", false}, {"1.2.840.10008.1.2.4.103", false},
      {"1.2.840.10008.1.2.4.104", false}, {"1.2.840.10008.1.2.4.105", false},
      {"1.2.840.10008.1.2.4.106", false}, {"1.2.840.10008.1.2.4.107", false},
      {"1.2.840.10008.1.2.4.108", false}, {"1.2.840.10008.1.2.5", false},
      {"1.2.840.10008.1.2.6.1", true},    {"1.2.840.10008.1.2.6.2", true}};

    // Derived from the array, so the bounds check and both loops follow when a row is added.
    const size_t kCount = sizeof(kTransferSyntaxes) / sizeof(kTransferSyntaxes[0]);

    // Value 4 selects the fifth row, "1.2.840.10008.1.2.4.50". A negative value, or one past the
    // last row, throws instead of reading outside the array.
    const TransferSyntaxRecord& Lookup(DicomTransferSyntax syntax)
    {
      const int index = static_cast<int>(syntax);
      if (index < 0 || static_cast<size_t>(index) >= kCount)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
      return kTransferSyntaxes[index];
    }
  }


  const char* GetTransferSyntaxUid(DicomTransferSyntax syntax)
  {
    return Lookup(syntax).uid;
  }

  bool IsRetiredTransferSyntax(DicomTransferSyntax syntax)
  {
    return Lookup(syntax).isRetired;
  }

  bool LookupTransferSyntax(DicomTransferSyntax& syntax, const std::string& uid)
  {
    for (size_t i = 0; i < kCount; i++)
    {
      if (uid == kTransferSyntaxes[i].uid)
      {
        syntax = static_cast<DicomTransferSyntax>(i);
        return true;
      }
    }
    return false;
  }

  DicomTransferSyntax GetTransferSyntax(const std::string& uid)
  {
    // Left unset because it is returned only after a successful lookup has assigned it.
    DicomTransferSyntax syntax;
    if (!LookupTransferSyntax(syntax, uid))
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange, "Unknown transfer syntax: " + uid);
    }
    return syntax;
  }

  // Adds to the set without clearing it, retired syntaxes included.
  void GetAllDicomTransferSyntaxes(std::set<DicomTransferSyntax>& target)
  {
    for (size_t i = 0; i < kCount; i++)
    {
      target.insert(static_cast<DicomTransferSyntax>(i));
    }
  }
}
