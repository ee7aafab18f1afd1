#pragma once

#include <string>

namespace Morvane
{
  namespace Toolbox
  {
    // Walks over the lines of a text it does not copy: the text must outlive the iterator. A
    // line ends at "\n" or "\r"; "\r\n" and "\n\r" are one break each. A break at the very end
    // starts no further line, so "a\n" has one line and "" none. Not thread-safe.
    class LinesIterator
    {
    private:
      const std::string& content_;
      size_t lineStart_;
      size_t lineEnd_;

      void FindEndOfLine();

    public:
      explicit LinesIterator(const std::string& content);

      // A temporary text (a literal, say) would be gone before the first line is read.
      explicit LinesIterator(std::string&&) = delete;

      LinesIterator(const LinesIterator&) = delete;
      LinesIterator& operator=(const LinesIterator&) = delete;

      // The current line without its break; false once past the last line.
      bool GetLine(std::string& output) const;

      // Moves to the next line; nothing once past the last line.
      void Next();
    };

    // The same iterator for callers that hold it by pointer. Create copies nothing either: the
    // text must outlive the iterator, which Free destroys.
    LinesIterator* MorvaneLinesIterator_Create(const std::string& content);

    LinesIterator* MorvaneLinesIterator_Create(std::string&&) = delete;

    bool MorvaneLinesIterator_GetLine(std::string& output, const LinesIterator* iterator);

    void MorvaneLinesIterator_Next(LinesIterator* iterator);

    void MorvaneLinesIterator_Free(LinesIterator* iterator);
  }
}
