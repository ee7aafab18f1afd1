/*
 * Converts a DICOM item to JSON in two shapes, a detailed tree keyed by tag and a compact object
 * keyed by keyword. Both converters walk the elements in order, let GetValueKind choose the form
 * of each value, and call themselves through ConvertSequence for nested items. They share no
 * state, and each overwrites its target.
 */
#include "Dicom/DicomToJson.h"

#include "Dicom/ParsedDicomFile.h"

#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcsequen.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      enum ValueKind
      {
        ValueKind_Text,
        ValueKind_Sequence,
        ValueKind_Binary,
        ValueKind_Null
      };

      // The length is looked at only in the default branch, so an empty sequence stays a sequence
      // (an empty list) and empty bulk data stay binary; only other elements without a value
      // become null. Numeric elements such as US fall into the default too and are given as text.
      ValueKind GetValueKind(DcmObject& object)
      {
        switch (object.ident())
        {
          case EVR_SQ:
          case EVR_pixelSQ:
            return ValueKind_Sequence;
          case EVR_OB:
          case EVR_OW:
          case EVR_OF:
          case EVR_OD:
          case EVR_OL:
          case EVR_OV:
          case EVR_UN:
          case EVR_ox:
          case EVR_px:
          case EVR_pixelItem:
          case EVR_UNKNOWN:
          case EVR_UNKNOWN2B:
          case EVR_PixelData:
          case EVR_OverlayData:
            return ValueKind_Binary;
          default:
            return object.getLength() == 0 ? ValueKind_Null : ValueKind_Text;
        }
      }

      // Reads all values of the element joined by backslashes. The length is passed explicitly so
      // that the copy does not stop at an embedded zero byte. A failed read gives an empty text,
      // not null, so the entry keeps its "String" type.
      std::string GetText(DcmObject& object)
      {
        DcmElement* element = dynamic_cast<DcmElement*>(&object);
        OFString value;
        if (element != nullptr && element->getOFStringArray(value).good())
        {
          return std::string(value.c_str(), value.length());
        }
        return "";
      }

      // The converter is a parameter so that nested items take the shape of the tree around them.
      // An object that is not a DcmSequenceOfItems gives an empty list.
      template <typename ItemConverter>
      Json::Value ConvertSequence(DcmObject& object, ItemConverter convert)
      {
        Json::Value items = Json::arrayValue;
        DcmSequenceOfItems* sequence = dynamic_cast<DcmSequenceOfItems*>(&object);
        if (sequence != nullptr)
        {
          for (unsigned long i = 0; i < sequence->card(); i++)
          {
            Json::Value item;
            convert(item, *sequence->getItem(i));
            items.append(item);
          }
        }
        return items;
      }
    }

    void ConvertToTagsTree(Json::Value& target, DcmItem& item)
    {
      target = Json::objectValue;
      for (unsigned long i = 0; i < item.card(); i++)
      {
        DcmObject& object = *item.getElement(i);
        const DcmTagKey key = object.getTag().getXTag();

        Json::Value entry;
        entry["Name"] = GetTagKeyword(key);
        switch (GetValueKind(object))
        {
          case ValueKind_Sequence:
            entry["Type"] = "Sequence";
            // Recurses once per nesting level. The lambda is needed because each item is filled
            // through a reference, with its own objectValue, before being appended.
            entry["Value"] =
              ConvertSequence(object, [](Json::Value& t, DcmItem& i) { ConvertToTagsTree(t, i); });
            break;
          case ValueKind_Binary:
            entry["Type"] = "Binary";
            entry["Value"] = Json::nullValue;
            break;
          case ValueKind_Null:
            entry["Type"] = "Null";
            entry["Value"] = Json::nullValue;
            break;
          default:
            entry["Type"] = "String";
            entry["Value"] = GetText(object);
        }
        target[FormatTagKey(key)] = entry;
      }
    }

    void ConvertToSimplifiedTags(Json::Value& target, DcmItem& item)
    {
      target = Json::objectValue;
      for (unsigned long i = 0; i < item.card(); i++)
      {
        DcmObject& object = *item.getElement(i);
        // The keyword is the only key here, so if two elements give the same one, the later
        // replaces the earlier; the tags tree avoids this by keying on the number.
        const std::string name = GetTagKeyword(object.getTag().getXTag());
        switch (GetValueKind(object))
        {
          case ValueKind_Sequence:
            target[name] = ConvertSequence(
              object, [](Json::Value& t, DcmItem& i) { ConvertToSimplifiedTags(t, i); });
            break;
          case ValueKind_Text:
            target[name] = GetText(object);
            break;
          // Binary and empty elements both land here and cannot be told apart in this form, unlike
          // in the tags tree.
          default:
            target[name] = Json::nullValue;
        }
      }
    }
  }
}
