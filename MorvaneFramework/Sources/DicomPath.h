#pragma once

#include "DicomTag.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace Morvane
{
  // An attribute possibly nested in sequences: a list of (sequence tag, item) levels, then the
  // final tag. An item is either a number counted from 0 or every item ("[*]").
  class DicomPath
  {
  public:
    class PrefixItem
    {
    private:
      DicomTag tag_;
      bool isUniversal_;
      size_t index_;

      PrefixItem(const DicomTag& tag, bool isUniversal, size_t index);

    public:
      static PrefixItem CreateIndexed(const DicomTag& tag, size_t index);

      static PrefixItem CreateUniversal(const DicomTag& tag);

      const DicomTag& GetTag() const { return tag_; }

      bool IsUniversal() const { return isUniversal_; }

      // ErrorCode_BadSequenceOfCalls on a universal level.
      size_t GetIndex() const;

      void SetIndex(size_t index);
    };

  private:
    std::vector<PrefixItem> prefix_;
    DicomTag finalTag_;

    const PrefixItem& GetLevel(size_t level) const;

  public:
    explicit DicomPath(const DicomTag& finalTag);

    DicomPath(const DicomTag& sequence, size_t index, const DicomTag& tag);

    DicomPath(const DicomTag& sequence1, size_t index1, const DicomTag& sequence2, size_t index2,
              const DicomTag& tag);

    DicomPath(const DicomTag& sequence1, size_t index1, const DicomTag& sequence2, size_t index2,
              const DicomTag& sequence3, size_t index3, const DicomTag& tag);

    // The two vectors have one entry per level; sizes that differ throw
    // ErrorCode_ParameterOutOfRange.
    DicomPath(const std::vector<DicomTag>& parentTags, const std::vector<size_t>& parentIndexes,
              const DicomTag& finalTag);

    void AddIndexedTagToPrefix(const DicomTag& tag, size_t index);

    void AddUniversalTagToPrefix(const DicomTag& tag);

    size_t GetPrefixLength() const { return prefix_.size(); }

    const DicomTag& GetFinalTag() const { return finalTag_; }

    // A level beyond the prefix throws ErrorCode_ParameterOutOfRange.
    const DicomTag& GetPrefixTag(size_t level) const;

    bool IsPrefixUniversal(size_t level) const;

    size_t GetPrefixIndex(size_t level) const;

    void SetPrefixIndex(size_t level, size_t index);

    bool HasUniversal() const;

    // "(0008,1111)[*].(0008,1150)": each level as its tag in parentheses and its item in
    // brackets, then the final tag.
    std::string Format() const;

    // Reads Format's text; the parentheses are optional; attribute names are not accepted.
    static DicomPath Parse(const std::string& text);

    // Whether the path is the pattern or lies inside what the pattern names. The path may not
    // hold universal levels (ErrorCode_BadParameterType).
    static bool IsMatch(const DicomPath& pattern, const DicomPath& path);

    static bool IsMatch(const DicomPath& pattern, const std::vector<DicomTag>& prefixTags,
                        const std::vector<size_t>& prefixIndexes, const DicomTag& finalTag);
  };
}
