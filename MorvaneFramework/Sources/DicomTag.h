#pragma once

#include "ResourceType.h"

#include <stdint.h>
#include <ostream>
#include <set>
#include <string>

namespace Morvane
{
  // One attribute of a DICOM data set. A plain value: copy it freely.
  class DicomTag
  {
  private:
    uint16_t group_;
    uint16_t element_;

  public:
    DicomTag(uint16_t group, uint16_t element) : group_(group), element_(element) {}

    uint16_t GetGroup() const { return group_; }

    uint16_t GetElement() const { return element_; }

    // Odd groups belong to private dictionaries.
    bool IsPrivate() const { return (group_ % 2) == 1; }

    // Group first, then element.
    bool operator<(const DicomTag& other) const
    {
      return group_ < other.group_ || (group_ == other.group_ && element_ < other.element_);
    }

    bool operator<=(const DicomTag& other) const { return !(other < *this); }

    bool operator>(const DicomTag& other) const { return other < *this; }

    bool operator>=(const DicomTag& other) const { return !(*this < other); }

    bool operator==(const DicomTag& other) const
    {
      return group_ == other.group_ && element_ == other.element_;
    }

    bool operator!=(const DicomTag& other) const { return !(*this == other); }

    // "gggg,eeee" in lower-case hexadecimal.
    std::string Format() const;

    // Exactly 8 hexadecimal digits (group then element), or 9 characters whose fifth is "," or
    // "-"; either case. False leaves `tag` untouched.
    static bool ParseHexadecimal(DicomTag& tag, const char* text);

    // "(gggg,eeee)" in lower-case hexadecimal.
    void FormatStream(std::ostream& stream) const;

    // Inserts the tags kept for this module; a value above the instance module throws
    // ErrorCode_ParameterOutOfRange.
    static void AddTagsForModule(std::set<DicomTag>& target, DicomModule module);
  };

  inline std::ostream& operator<<(std::ostream& stream, const DicomTag& tag)
  {
    tag.FormatStream(stream);
    return stream;
  }
}
