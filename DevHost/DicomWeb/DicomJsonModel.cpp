/*
 * Writes a DCMTK item as DICOM JSON. The numeric strings are first rewritten in place, through
 * sequences of any depth, then the binary elements of the top level are collected, and at last
 * DCMTK's own writer runs with a format object that drops white space and answers those elements
 * by reference. The steps depend on this order, since the writer copies numeric strings as they
 * stand and asks the format object for references while it writes.
 */
#include "DicomWeb/DicomJsonModel.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcjson.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The JSON grammar of a number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
      bool IsJsonNumber(const std::string& text)
      {
        size_t i = 0;
        const size_t n = text.size();
        // Moves i past a run of digits and tells whether there was at least one.
        auto digits = [&]() {
          const size_t start = i;
          while (i < n && text[i] >= '0' && text[i] <= '9')
          {
            i++;
          }
          return i > start;
        };
        if (i < n && text[i] == '-')
        {
          i++;
        }
        // A leading zero must stand alone: for "007" one digit is consumed here, and the final
        // comparison of i with n then fails.
        if (i < n && text[i] == '0')
        {
          i++;
        }
        else if (!digits())
        {
          return false;
        }
        if (i < n && text[i] == '.')
        {
          i++;
          if (!digits())
          {
            return false;
          }
        }
        if (i < n && (text[i] == 'e' || text[i] == 'E'))
        {
          i++;
          if (i < n && (text[i] == '+' || text[i] == '-'))
          {
            i++;
          }
          if (!digits())
          {
            return false;
          }
        }
        return i == n;
      }

      // Only spaces are cut, the padding DICOM allows around numeric strings; a tab or line feed
      // stays and is judged with the value.
      std::string Trim(const std::string& text)
      {
        const size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
        {
          return "";
        }
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
      }

      // A value as a JSON number, or false when it is none.
      bool ToJsonNumber(std::string& target, const std::string& value, bool integer)
      {
        const std::string text = Trim(value);
        if (text.empty())
        {
          return false;
        }
        // Text that is valid already is kept as written, so "0.10" keeps its digits and does not
        // pass through a double. For an integer a fraction or exponent is not accepted here.
        if (IsJsonNumber(text) && (!integer || text.find_first_of(".eE") == std::string::npos))
        {
          target = text;
          return true;
        }
        char* end = nullptr;
        errno = 0;
        if (integer)
        {
          const long long number = std::strtoll(text.c_str(), &end, 10);
          // The whole text must be consumed: "+7" and "007" become 7, while "1.0" stops at the
          // point and is no integer. Overflow of 64 bits shows in errno, which is why it is
          // cleared before the call.
          if (errno != 0 || end == text.c_str() || *end != '\0')
          {
            return false;
          }
          target = std::to_string(number);
          return true;
        }
        const double number = std::strtod(text.c_str(), &end);
        if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(number))
        {
          return false;
        }
        // 17 significant digits bring back the same double when read again, and with sign, point
        // and exponent they fit well within 32 characters. "+.5" becomes 0.5 and "1." becomes 1.
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.17g", number);
        target = buffer;
        // Checked again because the C library formats by locale, and a decimal comma would not be
        // JSON.
        return IsJsonNumber(target);
      }

      void NormalizeNumbers(DcmItem& item)
      {
        for (unsigned long i = 0; i < item.card(); i++)
        {
          DcmElement* element = item.getElement(i);
          const DcmEVR vr = element->ident();
          if (vr == EVR_SQ)
          {
            DcmSequenceOfItems* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long j = 0; j < sequence->card(); j++)
            {
              // Items of a sequence hold numeric strings of their own, so they are treated the
              // same way, to any depth.
              NormalizeNumbers(*sequence->getItem(j));
            }
            continue;
          }
          if (vr != EVR_DS && vr != EVR_IS)
          {
            continue;
          }
          OFString all;
          if (element->getOFStringArray(all).bad() || all.empty())
          {
            continue;
          }
          std::string rewritten;
          bool changed = false;
          bool first = true;
          std::string rest(all.c_str(), all.size());
          // Splits at the backslash, DICOM's separator of values. The <= lets an empty last value
          // be seen as well; the loop ends because start becomes one more than the size after the
          // last value.
          for (size_t start = 0; start <= rest.size();)
          {
            size_t end = rest.find('\\', start);
            if (end == std::string::npos)
            {
              end = rest.size();
            }
            const std::string value = rest.substr(start, end - start);
            std::string number;
            if (ToJsonNumber(number, value, vr == EVR_IS))
            {
              // Separators are written only between kept values: a decimal string of "1.", "abc"
              // and " 2" becomes "1\2", as the middle value is dropped.
              rewritten += (first ? "" : "\\") + number;
              first = false;
              changed = changed || number != value;
            }
            else
            {
              changed = true;
            }
            start = end + 1;
          }
          // An element whose values were all fine is not written again. If no value was kept, the
          // element becomes empty.
          if (changed)
          {
            element->putString(rewritten.c_str());
          }
        }
      }

      // Compact output. DCMTK asks about bulk data for numbers too, and for the elements of
      // sequence items: only the binary elements found at the top level are answered by
      // reference (the writer's indentation depth is 0 there).
      class ModelFormat : public DcmJsonFormat
      {
      public:
        // Both arguments are kept by reference and must outlive the format object.
        ModelFormat(const std::string& root, const std::set<DcmTagKey>& bulk) :
          DcmJsonFormat(OFFalse),
          root_(root),
          bulk_(bulk)
        {
        }

        OFString newline() override { return ""; }
        OFString space() override { return ""; }
        void printIndention(std::ostream&) override {}
        // The writer's calls for indentation print nothing here, but are counted to know when it
        // is inside a sequence.
        void increaseIndention() override { depth_++; }
        void decreaseIndention() override { depth_--; }

        OFBool asBulkDataURI(const DcmTagKey& tag, OFString& uri) override
        {
          // The set holds tags of the top level, yet the same tag can occur inside a sequence
          // item, hence the test of the depth too.
          if (root_.empty() || depth_ != 0 || bulk_.count(tag) == 0)
          {
            return OFFalse;
          }
          const std::string text = root_ + "/" + FormatJsonTag(tag);
          uri = OFString(text.c_str(), text.size());
          return OFTrue;
        }

      private:
        const std::string& root_;
        const std::set<DcmTagKey>& bulk_;
        int depth_ = 0;
      };
    }

    bool IsBinaryValueRepresentation(DcmEVR vr)
    {
      switch (vr)
      {
        case EVR_OB:
        case EVR_OW:
        case EVR_OF:
        case EVR_OD:
        case EVR_OL:
        case EVR_OV:
        case EVR_UN:
        // From here on come DCMTK's internal representations, used where the exact one depends on
        // the context or for pixel and overlay data.
        case EVR_ox:
        case EVR_px:
        case EVR_pixelSQ:
        case EVR_PixelData:
        case EVR_OverlayData:
        case EVR_lt:
          return true;
        default:
          return false;
      }
    }

    std::string FormatJsonTag(const DcmTagKey& tag)
    {
      char buffer[16];
      // Leading zeros keep the form at eight digits: group 7FE0 with element 0010 gives
      // "7FE00010".
      std::snprintf(buffer, sizeof(buffer), "%04X%04X", tag.getGroup(), tag.getElement());
      return buffer;
    }

    void WriteDicomJson(std::string& target, DcmItem& item, const std::string& bulkDataRoot)
    {
      NormalizeNumbers(item);

      std::set<DcmTagKey> bulk;
      for (unsigned long i = 0; i < item.card(); i++)
      {
        DcmElement* element = item.getElement(i);
        if (IsBinaryValueRepresentation(element->ident()))
        {
          bulk.insert(element->getTag().getXTag());
        }
      }

      std::ostringstream stream;
      ModelFormat format(bulkDataRoot, bulk);
      // DcmItem's own writer, which wraps the members in braces (the data set's does not).
      const OFCondition written = item.DcmItem::writeJson(stream, format);
      if (written.bad())
      {
        throw MorvaneException(
          ErrorCode_InternalError,
          std::string("DCMTK cannot write the DICOM JSON model: ") + written.text(), false);
      }
      // Appended only after success, so a failed write leaves the target as it was, although the
      // item's numbers have been rewritten.
      target += stream.str();
    }
  }
}
