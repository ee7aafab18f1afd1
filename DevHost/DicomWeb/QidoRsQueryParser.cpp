/*
 * Turns the arguments of a QIDO-RS search into a QidoRsQuery and checks UIDs taken from a path.
 * Each argument is either one of four reserved names or a DICOM attribute, which ResolveKey looks
 * up in the dictionary. The first argument that cannot be understood ends the parsing with a bad
 * request, so a search does not run with a condition silently dropped.
 */
#include "DicomWeb/QidoRsQuery.h"

#include "Dicom/ParsedDicomFile.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dctag.h>

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      void Refuse(const std::string& reason)
      {
        throw MorvaneException(ErrorCode_BadRequest, reason, false);
      }

      uint64_t ReadCount(const std::string& key, const std::string& value)
      {
        // The length is tested before the conversion: the largest text let through, eighteen
        // nines, is far below the 64-bit maximum.
        if (value.empty() || value.size() > 18 ||
            value.find_first_not_of("0123456789") != std::string::npos)
        {
          Refuse("\"" + key + "\" must be a whole number from 0 to 999999999999999999, not \"" +
                 value + "\"");
        }
        return std::stoull(value);
      }

      void ResolveKey(QidoRsKey& target, const std::string& name)
      {
        if (name.find('.') != std::string::npos)
        {
          Refuse("Searching inside sequences is not supported: \"" + name + "\"");
        }
        if (!ParseTagName(target.tag, name))
        {
          Refuse("Unknown query key \"" + name +
                 "\": give a DICOM keyword, eight hexadecimal digits, or one of limit, offset, "
                 "includefield, fuzzymatching");
        }
        // Needs the tag found just above, since the dictionary gives the type by tag.
        if (DcmTag(target.tag).getEVR() == EVR_SQ)
        {
          Refuse("Searching on a sequence is not supported: \"" + name + "\"");
        }
        target.keyword = GetTagKeyword(target.tag);
      }
    }

    bool IsDicomUid(const std::string& text)
    {
      return !text.empty() && text.size() <= 64 &&
             text.find_first_not_of("0123456789.") == std::string::npos;
    }

    void ParseQidoRsQuery(QidoRsQuery& target, const RestPairs& arguments)
    {
      for (const auto& argument : arguments)
      {
        const std::string& name = argument.first;
        const std::string& value = argument.second;
        if (name == "limit")
        {
          target.limit = ReadCount(name, value);
        }
        else if (name == "offset")
        {
          target.offset = ReadCount(name, value);
        }
        else if (name == "fuzzymatching")
        {
          if (value != "true" && value != "false")
          {
            Refuse("\"fuzzymatching\" must be \"true\" or \"false\", not \"" + value + "\"");
          }
          target.fuzzyMatching = (value == "true");
        }
        else if (name == "includefield")
        {
          size_t start = 0;
          // Runs while start equals the size too, so "PatientID," has an empty last field, which
          // is ignored.
          while (start <= value.size())
          {
            size_t end = value.find(',', start);
            if (end == std::string::npos)
            {
              end = value.size();
            }
            const std::string field = value.substr(start, end - start);
            if (field == "all")
            {
              target.includeAll = true;
            }
            else if (!field.empty())
            {
              QidoRsKey key;
              ResolveKey(key, field);
              target.includedFields.push_back(key);
            }
            start = end + 1;
          }
        }
        else
        {
          QidoRsKey key;
          ResolveKey(key, name);
          key.value = value;
          // Commas separate only UIDs; in a name or description they remain part of the value.
          if (DcmTag(key.tag).getEVR() == EVR_UI)
          {
            std::replace(key.value.begin(), key.value.end(), ',', '\\');
          }
          bool merged = false;
          for (QidoRsKey& existing : target.keys)
          {
            // Compared by tag, so a keyword and its hexadecimal form count as the same key:
            // "PatientName=A" and "00100010=B" merge into "A\B".
            if (existing.tag == key.tag)
            {
              // A repeated key lists alternatives.
              if (!key.value.empty())
              {
                // The separator is left out while the existing value is empty; otherwise the list
                // would begin with an empty alternative.
                existing.value += (existing.value.empty() ? "" : "\\") + key.value;
              }
              merged = true;
            }
          }
          if (!merged)
          {
            target.keys.push_back(key);
          }
        }
      }
    }
  }
}
