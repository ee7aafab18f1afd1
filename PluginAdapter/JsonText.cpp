/*
 * Fixes the JSON settings in one place for reading and writing. The four public readers differ
 * only in their input form and in whether comments are kept, and all end in ReadJsonInternal; both
 * writers end in Write.
 */
#include "JsonText.h"

#include "PluginContext.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace MorvanePlugins
{
  namespace
  {
    // With an indentation, the library's default comment style applies, so comments collected by a
    // reader are written out again.
    void Write(std::string& target, const Json::Value& source, const char* indentation)
    {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = indentation;
      if (indentation[0] == '\0')
      {
        // On one line, a collected "//" comment would swallow the rest of the document.
        builder["commentStyle"] = "None";
      }
      target = Json::writeString(builder, source);
    }

    // Gives an empty text the same null start that a caller with no data would pass.
    const char* Begin(const std::string& text)
    {
      return text.empty() ? nullptr : text.c_str();
    }
  }


  bool ReadJsonInternal(Json::Value& target, const void* data, size_t size, bool collectComments)
  {
    Json::CharReaderBuilder builder;
    builder.settings_["collectComments"] = collectComments;

    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = static_cast<const char*>(data);
    std::string errors;

    // A null start counts as zero bytes whatever size says, so no offset is added to a null
    // pointer. Empty input then fails in the parser like other bad JSON.
    if (reader->parse(begin, begin + (begin == nullptr ? 0 : size), &target, &errors))
    {
      return true;
    }

    LogError("Cannot parse JSON: " + errors);
    return false;
  }


  bool ReadJson(Json::Value& target, const std::string& text)
  {
    return ReadJsonInternal(target, Begin(text), text.size(), true);
  }


  bool ReadJson(Json::Value& target, const void* data, size_t size)
  {
    return ReadJsonInternal(target, data, size, true);
  }


  bool ReadJsonWithoutComments(Json::Value& target, const std::string& text)
  {
    return ReadJsonInternal(target, Begin(text), text.size(), false);
  }


  bool ReadJsonWithoutComments(Json::Value& target, const void* data, size_t size)
  {
    return ReadJsonInternal(target, data, size, false);
  }


  void WriteFastJson(std::string& target, const Json::Value& source)
  {
    Write(target, source, "");
  }


  void WriteStyledJson(std::string& target, const Json::Value& source)
  {
    Write(target, source, "   ");
  }
}
