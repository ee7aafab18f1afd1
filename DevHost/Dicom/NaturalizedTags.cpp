/*
 * Turns a DICOM dataset into a JSON object keyed by dictionary keyword. Each element is first
 * sorted into a form by its value representation; the form then picks the DCMTK getter that reads
 * it, or leaves the element out. ConvertToNaturalizedTags walks the item and calls itself for the
 * items of sequences, while ConvertElement chooses between a single value and a list, and GetValue
 * reads one position. Nothing here looks at the character set, so text must already be UTF-8.
 */
#include "Dicom/NaturalizedTags.h"

#include "Dicom/ParsedDicomFile.h"

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <cmath>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      enum ValueForm
      {
        ValueForm_Text,
        ValueForm_Integer,   // IS, SS, SL, SV
        ValueForm_Unsigned,  // US, UL, UV
        ValueForm_Real,      // DS, FL, FD
        ValueForm_Sequence,
        ValueForm_Omitted
      };

      // Sorting goes by the representation the object reports, not by its tag. A representation
      // that is not listed falls to the default and vanishes from the output, so a new one has to
      // be added here and, if numeric, in GetValue too.
      ValueForm GetValueForm(DcmObject& object)
      {
        switch (object.ident())
        {
          case EVR_SQ:
            return ValueForm_Sequence;
          case EVR_IS:
          case EVR_SS:
          case EVR_SL:
          case EVR_SV:
            return ValueForm_Integer;
          case EVR_US:
          case EVR_UL:
          case EVR_UV:
            return ValueForm_Unsigned;
          case EVR_DS:
          case EVR_FL:
          case EVR_FD:
            return ValueForm_Real;
          case EVR_AE:
          case EVR_AS:
          case EVR_AT:
          case EVR_CS:
          case EVR_DA:
          case EVR_DT:
          case EVR_LO:
          case EVR_LT:
          case EVR_PN:
          case EVR_SH:
          case EVR_ST:
          case EVR_TM:
          case EVR_UC:
          case EVR_UI:
          case EVR_UR:
          case EVR_UT:
            return ValueForm_Text;
          default:
            return ValueForm_Omitted;  // bulk data and whatever cannot be shown as a value
        }
      }

      // One value of an element; null when it cannot be read in that form.
      Json::Value GetValue(DcmElement& element, ValueForm form, unsigned long position)
      {
        // Each numeric case returns as soon as its getter succeeds; otherwise it breaks out to the
        // text reading below the switch. A DS value "n/a" fails getFloat64 and so comes out as the
        // string "n/a".
        switch (form)
        {
          case ValueForm_Integer:
          {
            Sint64 value = 0;
            Sint32 narrow = 0;
            // SV goes first because its 64-bit values may not fit the 32-bit getter that serves IS
            // and SL.
            if (element.ident() == EVR_SV && element.getSint64(value, position).good())
            {
              return Json::Int64(value);
            }
            if (element.ident() == EVR_SS)
            {
              Sint16 small = 0;
              if (element.getSint16(small, position).good())
              {
                return Json::Int(small);
              }
            }
            else if (element.getSint32(narrow, position).good())
            {
              return Json::Int(narrow);
            }
            break;
          }
          case ValueForm_Unsigned:
          {
            // Each width has its own getter and its own variable, so a 64-bit UV value is not cut
            // down on its way to JSON.
            Uint16 small = 0;
            Uint32 value = 0;
            Uint64 wide = 0;
            if (element.ident() == EVR_US && element.getUint16(small, position).good())
            {
              return Json::UInt(small);
            }
            if (element.ident() == EVR_UL && element.getUint32(value, position).good())
            {
              return Json::UInt(value);
            }
            if (element.ident() == EVR_UV && element.getUint64(wide, position).good())
            {
              return Json::UInt64(wide);
            }
            break;
          }
          case ValueForm_Real:
          {
            // JSON has no notation for NaN or infinity, so values that are not finite are passed
            // on to the text reading.
            Float64 value = 0;
            Float32 single = 0;
            if (element.ident() == EVR_FL)
            {
              if (element.getFloat32(single, position).good() && std::isfinite(single))
              {
                // Widening keeps the stored single-precision value exactly, which can show more
                // digits than expected: 0.1 in an FL element becomes about 0.10000000149.
                return static_cast<double>(single);
              }
            }
            else if (element.getFloat64(value, position).good() && std::isfinite(value))
            {
              return value;
            }
            break;
          }
          default:
            break;
        }
        OFString text;
        if (element.getOFString(text, position).good())
        {
          return std::string(text.c_str(), text.length());
        }
        return Json::nullValue;
      }

      Json::Value ConvertElement(DcmElement& element, ValueForm form)
      {
        // LT, ST and UT are treated as one value whatever the count, because a backslash is
        // ordinary text in them. Elsewhere it separates values: "ORIGINAL\PRIMARY" in a CS element
        // has two and becomes a list of two strings.
        const unsigned long count = element.getVM();
        if (count == 1 || element.ident() == EVR_LT || element.ident() == EVR_ST ||
            element.ident() == EVR_UT)
        {
          OFString whole;
          // Text is taken whole; numbers, and text that cannot be read this way, go through
          // GetValue at position 0.
          return form == ValueForm_Text && element.getOFStringArray(whole).good()
                   ? Json::Value(std::string(whole.c_str(), whole.length()))
                   : GetValue(element, form, 0);
        }
        Json::Value values(Json::arrayValue);
        for (unsigned long i = 0; i < count; i++)
        {
          // Every position gets an entry, null if unreadable, so the indexes in the list match
          // those in the element.
          values.append(GetValue(element, form, i));
        }
        return values;
      }
    }

    void ConvertToNaturalizedTags(Json::Value& target, DcmItem& item)
    {
      // Set before the loop, so that an item with nothing to show becomes an empty object and not
      // null.
      target = Json::objectValue;
      for (unsigned long i = 0; i < item.card(); i++)
      {
        DcmObject& object = *item.getElement(i);
        const DcmTagKey key = object.getTag().getXTag();
        const ValueForm form = GetValueForm(object);
        // Element number 0x0000 marks a group length, which describes the encoding and not the
        // content.
        if (key.isPrivate() || key.getElement() == 0x0000 || form == ValueForm_Omitted ||
            object.getLength() == 0)
        {
          continue;
        }
        const std::string keyword = GetTagKeyword(key);
        if (keyword.find(',') != std::string::npos)
        {
          continue;  // not in the dictionary: it has no keyword to be named by
        }
        if (form == ValueForm_Sequence)
        {
          Json::Value items(Json::arrayValue);
          DcmSequenceOfItems* sequence = dynamic_cast<DcmSequenceOfItems*>(&object);
          // The null test sits in the loop condition, so an object that is not a
          // DcmSequenceOfItems gives an empty list.
          for (unsigned long j = 0; sequence != nullptr && j < sequence->card(); j++)
          {
            Json::Value converted;
            ConvertToNaturalizedTags(converted, *sequence->getItem(j));
            items.append(converted);
          }
          target[keyword] = items;
        }
        else if (DcmElement* element = dynamic_cast<DcmElement*>(&object))
        {
          const Json::Value value = ConvertElement(*element, form);
          // Drops a single unreadable value only. A list is never null itself, even when some of
          // its entries are.
          if (!value.isNull())
          {
            target[keyword] = value;
          }
        }
      }
    }
  }
}
