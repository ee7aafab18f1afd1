/*
 * Decodes DICOM text that switches character sets with ISO 2022 escape sequences and rewrites it
 * as UTF-8. The terms of Specific Character Set, once split, tell whether this decoder applies,
 * and the first one fixes the state in which each value starts. DecodeIso2022 then follows the
 * escapes byte by byte and feeds runs of one encoding to Output, which has iconv convert them. The
 * dataset walk applies this to each text element and finally declares the new character set.
 */
#include "Dicom/Iso2022Text.h"

#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcstack.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // G0 is the set that bytes below 0x80 are read in, G1 the one for bytes from 0x80 up. Both
      // are active at once, and an escape sequence changes just one of them.
      enum G0
      {
        G0_Ascii,     // ISO 646 (IR 6), and the JIS X 0201 romaji of IR 13, read as ASCII
        G0_JisX0208,  // IR 87, two bytes per character
        G0_JisX0212   // IR 159, two bytes per character
      };

      enum G1
      {
        G1_None,
        G1_Katakana,  // JIS X 0201 katakana (IR 13)
        G1_KsX1001,   // IR 149, two bytes per character
        G1_Latin1     // IR 100
      };

      // The three Japanese sets share EUC-JP, which has a place for each of them, so a value
      // mixing them needs no change of converter.
      enum Encoding
      {
        Encoding_Utf8,  // already UTF-8 (ASCII and Latin-1 are converted on the way)
        Encoding_EucJp,
        Encoding_EucKr
      };

      // needsDecoding marks the sets that call for this decoder; initialG1 matters only for the
      // first term of the list.
      struct KnownTerm
      {
        const char* term;
        bool needsDecoding;
        G1 initialG1;
      };

      // Only the "ISO 2022 IR" spellings are listed, so a set declared without code extensions,
      // such as "ISO_IR 100", is not found and the dataset is left to other handling.
      const KnownTerm kKnownTerms[] = {
        {"", false, G1_None},
        {"ISO 2022 IR 6", false, G1_None},
        {"ISO 2022 IR 100", false, G1_Latin1},
        {"ISO 2022 IR 13", true, G1_Katakana},
        {"ISO 2022 IR 87", true, G1_None},
        {"ISO 2022 IR 159", true, G1_None},
        {"ISO 2022 IR 149", true, G1_KsX1001},
      };

      const KnownTerm* FindTerm(const std::string& term)
      {
        for (const KnownTerm& known : kKnownTerms)
        {
          if (term == known.term)
          {
            return &known;
          }
        }
        return nullptr;
      }

      struct EscapeSequence
      {
        const char* bytes;  // after ESC
        bool designatesG0;
        G0 g0;
        G1 g1;
      };

      // No entry is the beginning of another, so the first match is the only one and the order is
      // free. The field for the set that an entry does not designate is a filler that the decoder
      // never reads.
      const EscapeSequence kEscapes[] = {
        {"(B", true, G0_Ascii, G1_None},      {"(J", true, G0_Ascii, G1_None},
        {"$B", true, G0_JisX0208, G1_None},   {"$@", true, G0_JisX0208, G1_None},
        {"$(D", true, G0_JisX0212, G1_None},  {")I", false, G0_Ascii, G1_Katakana},
        {"$)C", false, G0_Ascii, G1_KsX1001}, {"-A", false, G0_Ascii, G1_Latin1},
      };

      // Latin-1 codes equal Unicode code points, so two bytes suffice: 0xE9 gives 0xC0 | 3 = 0xC3,
      // then 0x80 | 0x29 = 0xA9.
      void AppendLatin1(std::string& target, unsigned char byte)
      {
        if (byte < 0x80)
        {
          target.push_back(static_cast<char>(byte));
        }
        else
        {
          target.push_back(static_cast<char>(0xc0 | (byte >> 6)));
          target.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
      }

      // Bytes of one encoding waiting to be converted, flushed when the encoding changes.
      class Output
      {
      public:
        explicit Output(std::string& target) : target_(target), encoding_(Encoding_Utf8) {}
        ~Output() { Flush(); }

        void Add(Encoding encoding, const std::string& bytes)
        {
          // Flushing before the switch keeps the text in order, and pending_ holds bytes of one
          // encoding only. UTF-8 can therefore go straight to the target: nothing older is still
          // waiting.
          if (encoding != encoding_)
          {
            Flush();
            encoding_ = encoding;
          }
          if (encoding == Encoding_Utf8)
          {
            target_ += bytes;
          }
          else
          {
            pending_ += bytes;
          }
        }

        void Flush()
        {
          if (pending_.empty())
          {
            return;
          }
          iconv_t converter =
            iconv_open("UTF-8", encoding_ == Encoding_EucJp ? "EUC-JP" : "EUC-KR");
          // iconv_open reports a failure as (iconv_t)-1, which only a cast can name.
          if (converter == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr)
          {
            // Without a converter the whole pending run becomes one question mark, and decoding
            // goes on with the rest.
            target_ += "?";
            pending_.clear();
            return;
          }
          std::string input = pending_;
          pending_.clear();
          char* in = input.data();
          size_t inLeft = input.size();
          // A code of two or three EUC bytes takes about three in UTF-8, so the run normally fits
          // in one pass; if not, iconv reports E2BIG and the loop goes on with the emptied buffer.
          std::string buffer(input.size() * 3 + 16, '\0');
          while (inLeft > 0)
          {
            char* out = buffer.data();
            size_t outLeft = buffer.size();
            // iconv advances in and inLeft past what it converted, even when it stops at an error,
            // so the good part is appended first and the error handled after it.
            const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
            target_.append(buffer.data(), buffer.size() - outLeft);
            if (result == static_cast<size_t>(-1) && errno != E2BIG)
            {
              // A code the table does not hold: one replacement character for two bytes.
              target_ += "\xef\xbf\xbd";
              // The minimum covers a run that ends in half a character: with one byte left, one is
              // skipped and the loop ends. Each failure consumes at least a byte, so the loop
              // cannot hang.
              const size_t skip = std::min<size_t>(2, inLeft);
              in += skip;
              inLeft -= skip;
            }
          }
          iconv_close(converter);
        }

      private:
        std::string& target_;
        Encoding encoding_;
        std::string pending_;
      };

      // These are the representations whose text depends on Specific Character Set; codes, dates
      // and UIDs use the default repertoire and must not be touched.
      bool IsTextVr(DcmEVR vr)
      {
        switch (vr)
        {
          case EVR_SH:
          case EVR_LO:
          case EVR_ST:
          case EVR_LT:
          case EVR_UC:
          case EVR_UT:
          case EVR_PN:
            return true;
          default:
            return false;
        }
      }
    }

    // Gives at least one term, whatever the input, and keeps the order, which matters because the
    // first term sets the initial state. "ISO 2022 IR 6\ISO 2022 IR 87 " is cut at index 13 and
    // gives two terms, the second without its padding space.
    std::vector<std::string> SplitCharacterSetTerms(const std::string& specificCharacterSet)
    {
      std::vector<std::string> terms;
      size_t start = 0;
      for (;;)
      {
        const size_t end = specificCharacterSet.find('\\', start);
        std::string term = specificCharacterSet.substr(
          start, end == std::string::npos ? std::string::npos : end - start);
        const size_t first = term.find_first_not_of(' ');
        term = (first == std::string::npos)
                 ? ""
                 : term.substr(first, term.find_last_not_of(' ') - first + 1);
        terms.push_back(term);
        if (end == std::string::npos)
        {
          return terms;
        }
        start = end + 1;
      }
    }

    // One unknown term rules the decoder out for the whole dataset. IR 6 with IR 100 gives false,
    // as neither needs decoding; adding IR 87 gives true.
    bool IsDecodedAsIso2022(const std::vector<std::string>& terms)
    {
      bool needed = false;
      for (const std::string& term : terms)
      {
        const KnownTerm* known = FindTerm(term);
        if (known == nullptr)
        {
          return false;
        }
        needed = needed || known->needsDecoding;
      }
      return needed;
    }

    std::string DecodeIso2022(const std::string& bytes, const std::vector<std::string>& terms,
                              bool personName)
    {
      // The initial state, assumed at the start of the value and after each delimiter: ASCII
      // (or JIS X 0201 romaji) in G0, the first term's set in G1.
      const KnownTerm* first = terms.empty() ? nullptr : FindTerm(terms.front());
      const G1 initialG1 = (first != nullptr) ? first->initialG1 : G1_None;
      G0 g0 = G0_Ascii;
      G1 g1 = initialG1;

      std::string result;
      {
        // The inner block matters: Output's destructor flushes the last run into result, and this
        // has to happen before result is returned.
        Output output(result);
        size_t i = 0;
        while (i < bytes.size())
        {
          const unsigned char byte = static_cast<unsigned char>(bytes[i]);
          if (byte == 0x1b)
          {
            const EscapeSequence* found = nullptr;
            for (const EscapeSequence& escape : kEscapes)
            {
              // i + 1 is at most the size, a position compare() accepts, so an escape cut off at
              // the end of the value simply matches nothing.
              if (bytes.compare(i + 1, strlen(escape.bytes), escape.bytes) == 0)
              {
                found = &escape;
                break;
              }
            }
            if (found == nullptr)
            {
              i++;  // an escape sequence of a set we do not decode: dropped, the text goes on
              continue;
            }
            if (found->designatesG0)
            {
              g0 = found->g0;
            }
            else
            {
              g1 = found->g1;
            }
            i += 1 + strlen(found->bytes);
            continue;
          }

          if (byte < 0x80)
          {
            // Both bytes must be printable, so spaces, control characters and a lone last byte are
            // taken as single characters even while a two-byte set is active.
            const bool pair = (g0 != G0_Ascii) && byte >= 0x21 && byte <= 0x7e &&
                              i + 1 < bytes.size() &&
                              static_cast<unsigned char>(bytes[i + 1]) >= 0x21 &&
                              static_cast<unsigned char>(bytes[i + 1]) <= 0x7e;
            if (pair)
            {
              std::string euc;
              if (g0 == G0_JisX0212)
              {
                euc.push_back('\x8f');
              }
              // EUC-JP is the same code with the high bits set: 0x30 0x21 becomes 0xB0 0xA1. The
              // 0x8F in front marks JIS X 0212.
              euc.push_back(static_cast<char>(byte | 0x80));
              euc.push_back(static_cast<char>(static_cast<unsigned char>(bytes[i + 1]) | 0x80));
              output.Add(Encoding_EucJp, euc);
              i += 2;
              continue;
            }
            output.Add(Encoding_Utf8, std::string(1, static_cast<char>(byte)));
            // Tested after the pairs, because a byte such as 0x5C can be half of a two-byte
            // character and is then no backslash. The caret and equals sign separate components
            // and groups in person names only.
            const bool delimiter = byte == '\\' || byte == '\r' || byte == '\n' || byte == '\t' ||
                                   byte == '\f' || (personName && (byte == '^' || byte == '='));
            if (delimiter && g0 == G0_Ascii)
            {
              g1 = initialG1;
            }
            i++;
            continue;
          }

          switch (g1)
          {
            case G1_Katakana:
              // EUC-JP takes half-width katakana as 0x8E followed by the unchanged byte.
              output.Add(Encoding_EucJp, std::string("\x8e") + static_cast<char>(byte));
              i++;
              break;
            case G1_KsX1001:
              // The bytes already have their high bits set and are EUC-KR as they stand. At the
              // end of the value substr gives a single byte, which Flush turns into a replacement
              // character.
              output.Add(Encoding_EucKr, bytes.substr(i, 2));
              i += 2;
              break;
            // Covers Latin-1 and the case of no G1 set, so a stray high byte becomes a visible
            // character instead of invalid UTF-8.
            default:
            {
              std::string latin1;
              AppendLatin1(latin1, byte);
              output.Add(Encoding_Utf8, latin1);
              i++;
              break;
            }
          }
        }
      }
      return result;
    }

    void ConvertIso2022DatasetToUtf8(DcmItem& dataset, const std::vector<std::string>& terms)
    {
      DcmStack stack;
      // OFTrue makes the walk descend into sequences, so text in nested items is converted too.
      while (dataset.nextObject(stack, OFTrue).good())
      {
        DcmObject* object = stack.top();
        if (!IsTextVr(object->ident()))
        {
          continue;
        }
        DcmByteString* element = dynamic_cast<DcmByteString*>(object);
        char* value = nullptr;
        Uint32 length = 0;
        if (element == nullptr || element->getString(value, length).bad() || value == nullptr ||
            length == 0)
        {
          continue;
        }
        // The bytes are copied and decoded before putString replaces the buffer that value points
        // into.
        const std::string decoded =
          DecodeIso2022(std::string(value, length), terms, object->ident() == EVR_PN);
        element->putString(decoded.c_str(), static_cast<Uint32>(decoded.size()));
      }
      // Must accompany the conversion, or readers would decode the new text with the old sets. It
      // also prevents a second decoding, since IsDecodedAsIso2022 gives false for this term.
      dataset.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    }
  }
}
