#include "LinesIterator.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace Toolbox
  {
    namespace
    {
      bool IsLineBreak(char c)
      {
        return c == '\n' || c == '\r';
      }
    }

    LinesIterator::LinesIterator(const std::string& content) :
      content_(content),
      lineStart_(0),
      lineEnd_(0)
    {
      FindEndOfLine();
    }

    void LinesIterator::FindEndOfLine()
    {
      lineEnd_ = lineStart_;
      while (lineEnd_ < content_.size() && !IsLineBreak(content_[lineEnd_]))
      {
        lineEnd_++;
      }
    }

    bool LinesIterator::GetLine(std::string& output) const
    {
      if (lineStart_ >= content_.size())
      {
        return false;
      }

      output.assign(content_, lineStart_, lineEnd_ - lineStart_);
      return true;
    }

    void LinesIterator::Next()
    {
      if (lineStart_ >= content_.size())
      {
        return;
      }

      lineStart_ = lineEnd_;
      if (lineStart_ < content_.size())
      {
        const char first = content_[lineStart_];
        lineStart_++;

        // "\r\n" and "\n\r" are one break; "\n\n" is two.
        if (lineStart_ < content_.size() && IsLineBreak(content_[lineStart_]) &&
            content_[lineStart_] != first)
        {
          lineStart_++;
        }
      }

      FindEndOfLine();
    }

    LinesIterator* MorvaneLinesIterator_Create(const std::string& content)
    {
      return new LinesIterator(content);
    }

    bool MorvaneLinesIterator_GetLine(std::string& output, const LinesIterator* iterator)
    {
      if (iterator == nullptr)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }
      return iterator->GetLine(output);
    }

    void MorvaneLinesIterator_Next(LinesIterator* iterator)
    {
      if (iterator == nullptr)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }
      iterator->Next();
    }

    void MorvaneLinesIterator_Free(LinesIterator* iterator)
    {
      delete iterator;
    }
  }
}
