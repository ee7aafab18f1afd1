/*
 * Loads and saves small JSON documents for the stores that keep their state in a file. Loading
 * tells a missing file, which is normal, from an unusable one, which throws; saving goes through a
 * second file.
 */
#include "AccessControl/JsonDocumentFile.h"

#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <boost/filesystem.hpp>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    bool LoadJsonDocument(const std::string& path, const std::string& what,
                          const JsonDocumentUse& use)
    {
      if (!boost::filesystem::exists(path))
      {
        return false;
      }
      std::string text;
      SystemToolbox::ReadFile(text, path);
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      Json::Value stored;
      std::string reason;
      // The document reaches `use` only once it has parsed; whichever of the two fails leaves its
      // reason for the exception below.
      if (reader->parse(text.data(), text.data() + text.size(), &stored, &reason) &&
          use(reason, stored))
      {
        return true;
      }
      throw MorvaneException(ErrorCode_BadFileFormat,
                             what + " " + path + " cannot be used: " + reason, true);
    }

    void SaveJsonDocument(const std::string& path, const Json::Value& document)
    {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "   ";
      boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
      // In the same folder as the target, so that the rename stays within one file system.
      const std::string scratch = path + ".new";
      SystemToolbox::WriteFile(Json::writeString(builder, document), scratch, true);
      boost::filesystem::rename(scratch, path);
    }
  }
}
