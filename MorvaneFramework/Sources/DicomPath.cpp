/*
 * Builds, prints, parses and compares attribute paths held as an ordered list of sequence levels,
 * outermost first, plus one final tag. Text enters through Parse, which splits it at the dots,
 * reads the last piece as the final tag and hands the earlier ones to ParsePrefixLevel; each level
 * then reaches the list through AddIndexedTagToPrefix or AddUniversalTagToPrefix, as it does from
 * the constructors. Access by level goes through GetLevel for its range check. IsMatch compares a
 * pattern, which may hold universal levels, with a path, which may not.
 */
#include "DicomPath.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <boost/lexical_cast.hpp>

namespace Morvane
{
  namespace
  {
    // Accepts "(0008,1150)", "0008,1150" or "00081150" by removing one surrounding pair of
    // parentheses and leaving the digits to DicomTag::ParseHexadecimal. An attribute name fails
    // there and becomes ErrorCode_UnknownDicomTag. Blanks are not removed here, so callers strip
    // the text first.
    DicomTag ParseTag(const std::string& text)
    {
      DicomTag tag(0, 0);
      if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
      {
        // The size test above keeps the subtraction from wrapping: "()" gives an empty string,
        // which the hexadecimal parser then refuses.
        const std::string inside = text.substr(1, text.size() - 2);
        if (!DicomTag::ParseHexadecimal(tag, inside.c_str()))
        {
          throw MorvaneException(ErrorCode_UnknownDicomTag, "Cannot parse tag: " + text);
        }
      }
      else if (!DicomTag::ParseHexadecimal(tag, text.c_str()))
      {
        throw MorvaneException(ErrorCode_UnknownDicomTag,
                               "Cannot parse tag without DCMTK: " + text);
      }
      return tag;
    }

    // Turns one level such as "(0008,1111)[2]" into an entry appended to the path. Here the
    // bracket is at offset 11, the tag text is "(0008,1111)", the rest is "2]" and the index is
    // "2". The path is modified only at the two Add calls, after every check has passed, so a
    // token that throws leaves it as it was.
    void ParsePrefixLevel(DicomPath& path, const std::string& token)
    {
      const size_t bracket = token.find('[');
      if (bracket == std::string::npos)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange,
                               "Parent path doesn't contain an index");
      }

      const std::string tagText = Toolbox::StripSpaces(token.substr(0, bracket));
      if (tagText.empty())
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange, "Parent path doesn't contain a tag");
      }

      // Stripping comes before the test of the last character, so blanks after the closing bracket
      // are tolerated.
      const std::string rest = Toolbox::StripSpaces(token.substr(bracket + 1));
      if (rest.empty() || rest.back() != ']')
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange,
                               "Parent path doesn't contain the end of the index");
      }

      const DicomTag tag = ParseTag(tagText);
      // A second strip accepts blanks inside the brackets: "[ 2 ]" reads as 2 and "[ * ]" as
      // universal.
      const std::string index = Toolbox::StripSpaces(rest.substr(0, rest.size() - 1));
      if (index == "*")
      {
        path.AddUniversalTagToPrefix(tag);
        return;
      }

      // Digits only: a sign, blanks or a fraction are not an item number.
      bool isNegative = (!index.empty() && index[0] == '-');
      // Skipping a leading minus lets "-3" be recognized as a negative integer with its own
      // message, whereas a lone "-" or an empty index leaves isInteger false and is reported as
      // not valid.
      const size_t firstDigit = isNegative ? 1 : 0;
      bool isInteger = index.size() > firstDigit;
      for (size_t i = firstDigit; i < index.size() && isInteger; i++)
      {
        isInteger = (index[i] >= '0' && index[i] <= '9');
      }

      if (isInteger && isNegative)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange,
                               "Negative index in parent path: " + index);
      }

      size_t value = 0;
      // The digits have been checked by now, so the conversion can still fail only on a number too
      // large for size_t.
      if (!isInteger || !boost::conversion::try_lexical_convert<size_t>(index, value))
      {
        // The rest still ends with its closing bracket, so only the opening one is put back for
        // the message.
        throw MorvaneException(ErrorCode_ParameterOutOfRange,
                               "Not a valid index in parent path: [" + rest);
      }
      path.AddIndexedTagToPrefix(tag, value);
    }

    std::string FormatTag(const DicomTag& tag)
    {
      return "(" + tag.Format() + ")";
    }
  }


  DicomPath::PrefixItem::PrefixItem(const DicomTag& tag, bool isUniversal, size_t index) :
    tag_(tag),
    isUniversal_(isUniversal),
    index_(index)
  {
  }

  DicomPath::PrefixItem DicomPath::PrefixItem::CreateIndexed(const DicomTag& tag, size_t index)
  {
    return PrefixItem(tag, false, index);
  }

  DicomPath::PrefixItem DicomPath::PrefixItem::CreateUniversal(const DicomTag& tag)
  {
    // The 0 is a filler: GetIndex refuses universal levels, so it is not mistaken for the first
    // item.
    return PrefixItem(tag, true, 0);
  }

  size_t DicomPath::PrefixItem::GetIndex() const
  {
    if (isUniversal_)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return index_;
  }

  // Giving a universal level a number makes it an indexed one, after which GetIndex no longer
  // throws.
  void DicomPath::PrefixItem::SetIndex(size_t index)
  {
    isUniversal_ = false;
    index_ = index;
  }

  // The reference points into the vector, so adding a level may invalidate it.
  const DicomPath::PrefixItem& DicomPath::GetLevel(size_t level) const
  {
    if (level >= prefix_.size())
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return prefix_[level];
  }

  DicomPath::DicomPath(const DicomTag& finalTag) : finalTag_(finalTag) {}

  DicomPath::DicomPath(const DicomTag& sequence, size_t index, const DicomTag& tag) : finalTag_(tag)
  {
    AddIndexedTagToPrefix(sequence, index);
  }

  DicomPath::DicomPath(const DicomTag& sequence1, size_t index1, const DicomTag& sequence2,
                       size_t index2, const DicomTag& tag) :
    finalTag_(tag)
  {
    AddIndexedTagToPrefix(sequence1, index1);
    AddIndexedTagToPrefix(sequence2, index2);
  }

  DicomPath::DicomPath(const DicomTag& sequence1, size_t index1, const DicomTag& sequence2,
                       size_t index2, const DicomTag& sequence3, size_t index3,
                       const DicomTag& tag) :
    finalTag_(tag)
  {
    AddIndexedTagToPrefix(sequence1, index1);
    AddIndexedTagToPrefix(sequence2, index2);
    AddIndexedTagToPrefix(sequence3, index3);
  }

  DicomPath::DicomPath(const std::vector<DicomTag>& parentTags,
                       const std::vector<size_t>& parentIndexes, const DicomTag& finalTag) :
    finalTag_(finalTag)
  {
    // Checked before the loop, which indexes both vectors with one counter. Two empty vectors are
    // valid and give a path with no levels.
    if (parentTags.size() != parentIndexes.size())
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    for (size_t i = 0; i < parentTags.size(); i++)
    {
      AddIndexedTagToPrefix(parentTags[i], parentIndexes[i]);
    }
  }

  void DicomPath::AddIndexedTagToPrefix(const DicomTag& tag, size_t index)
  {
    prefix_.push_back(PrefixItem::CreateIndexed(tag, index));
  }

  void DicomPath::AddUniversalTagToPrefix(const DicomTag& tag)
  {
    prefix_.push_back(PrefixItem::CreateUniversal(tag));
  }

  const DicomTag& DicomPath::GetPrefixTag(size_t level) const
  {
    return GetLevel(level).GetTag();
  }

  bool DicomPath::IsPrefixUniversal(size_t level) const
  {
    return GetLevel(level).IsUniversal();
  }

  size_t DicomPath::GetPrefixIndex(size_t level) const
  {
    return GetLevel(level).GetIndex();
  }

  void DicomPath::SetPrefixIndex(size_t level, size_t index)
  {
    // Called only for its range check; the unchecked access on the next line relies on it.
    GetLevel(level);
    prefix_[level].SetIndex(index);
  }

  bool DicomPath::HasUniversal() const
  {
    for (const PrefixItem& item : prefix_)
    {
      if (item.IsUniversal())
      {
        return true;
      }
    }
    return false;
  }

  std::string DicomPath::Format() const
  {
    std::string result;
    for (const PrefixItem& item : prefix_)
    {
      result += FormatTag(item.GetTag());
      result += item.IsUniversal() ? "[*]." : "[" + std::to_string(item.GetIndex()) + "].";
    }
    return result + FormatTag(finalTag_);
  }

  DicomPath DicomPath::Parse(const std::string& text)
  {
    std::vector<std::string> tokens;
    Toolbox::TokenizeString(tokens, text, '.');

    // The final tag is read first because the constructor needs it. The remaining tokens are then
    // added from left to right, which keeps the outermost sequence at level 0.
    DicomPath path(ParseTag(Toolbox::StripSpaces(tokens.back())));
    for (size_t i = 0; i + 1 < tokens.size(); i++)
    {
      ParsePrefixLevel(path, tokens[i]);
    }
    return path;
  }

  bool DicomPath::IsMatch(const DicomPath& pattern, const DicomPath& path)
  {
    // Rejecting universal levels up front also means that GetPrefixIndex on the path cannot throw
    // in the loop below.
    if (path.HasUniversal())
    {
      throw MorvaneException(ErrorCode_BadParameterType);
    }
    if (path.GetPrefixLength() < pattern.GetPrefixLength())
    {
      return false;
    }

    for (size_t i = 0; i < pattern.GetPrefixLength(); i++)
    {
      // The universal test must precede the index comparison, since GetPrefixIndex throws on a
      // universal level of the pattern.
      if (pattern.GetPrefixTag(i) != path.GetPrefixTag(i) ||
          (!pattern.IsPrefixUniversal(i) && pattern.GetPrefixIndex(i) != path.GetPrefixIndex(i)))
      {
        return false;
      }
    }

    if (path.GetPrefixLength() == pattern.GetPrefixLength())
    {
      return pattern.GetFinalTag() == path.GetFinalTag();
    }
    // A pattern that names a sequence matches everything inside it.
    return pattern.GetFinalTag() == path.GetPrefixTag(pattern.GetPrefixLength());
  }

  bool DicomPath::IsMatch(const DicomPath& pattern, const std::vector<DicomTag>& prefixTags,
                          const std::vector<size_t>& prefixIndexes, const DicomTag& finalTag)
  {
    return IsMatch(pattern, DicomPath(prefixTags, prefixIndexes, finalTag));
  }
}
