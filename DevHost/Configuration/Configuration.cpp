/*
 * Turns a JSON configuration file into a checked Configuration. ReadConfiguration parses the file,
 * then hands the document and the file's folder to ParseConfiguration, which reads the options
 * through small typed readers and resolves relative paths against that folder. The values gather
 * in a local result that replaces the target at the end, so a refused document leaves the target
 * as it was. An absent option keeps its default, while one of the wrong type or out of range
 * throws. Options not known here are not refused: they stay in the stored document, into which the
 * extensions' sections are merged last.
 */
#include "Configuration/Configuration.h"

#include "MorvaneException.h"

#include <boost/filesystem.hpp>
#include <json/reader.h>

#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace Morvane
{
  namespace DevHost
  {
    // Does not return: callers put no else after it and rely on the throw to keep a bad value from
    // being converted.
    void ThrowBadOptionType(const std::string& key, const char* expected)
    {
      throw MorvaneException(
        ErrorCode_BadFileFormat,
        "The configuration option \"" + key + "\" is not " + expected + " as expected", true);
    }

    namespace
    {
      // Each reader leaves the target untouched when the key is absent: absent means default.

      void ReadString(std::string& target, const Json::Value& section, const std::string& key,
                      const std::string& dottedPath)
      {
        // The key is what is looked up in the section; the dotted path serves the message alone,
        // so that it can say "DevHost.Users.Name" where the key is just "Name".
        if (section.isMember(key))
        {
          if (!section[key].isString())
          {
            ThrowBadOptionType(dottedPath, "a string");
          }
          target = section[key].asString();
        }
      }

      void ReadBoolean(bool& target, const Json::Value& section, const std::string& key)
      {
        // The type check is strict: 1 or a quoted "true" is refused, not converted.
        if (section.isMember(key))
        {
          if (!section[key].isBool())
          {
            ThrowBadOptionType(key, "a Boolean");
          }
          target = section[key].asBool();
        }
      }

      void ReadUnsigned(uint64_t& target, const Json::Value& section, const std::string& key,
                        uint64_t maximum)
      {
        if (section.isMember(key))
        {
          const Json::Value& value = section[key];
          // The order protects asUInt64, which throws jsoncpp's own error on a negative number.
          // Values above the int64 range cannot be negative, so they skip the sign test and go
          // straight to the maximum. isIntegral accepts 5.0 but not 5.5.
          if (!value.isIntegral() || (value.isInt64() && value.asInt64() < 0) ||
              value.asUInt64() > maximum)
          {
            ThrowBadOptionType(key, "a non-negative integer in range");
          }
          target = value.asUInt64();
        }
      }

      void ReadPort(uint16_t& target, const Json::Value& section, const std::string& key)
      {
        // Starts from the present port, so that an absent key writes the same value back. The
        // check against 65535 has to come before the cast, which would wrap 70000 to 4464.
        uint64_t port = target;
        ReadUnsigned(port, section, key, 65535);
        target = static_cast<uint16_t>(port);
      }

      void ReadObject(Json::Value& target, const Json::Value& section, const std::string& key)
      {
        if (section.isMember(key))
        {
          if (!section[key].isObject())
          {
            ThrowBadOptionType(key, "an object");
          }
          // Replaces the target's object as a whole, without merging; the members inside are not
          // checked here.
          target = section[key];
        }
      }

      std::string ResolvePath(const std::string& path, const std::string& baseDirectory)
      {
        boost::filesystem::path p(path);
        if (p.is_relative())
        {
          // With the base directory /etc/host, "../data" ends up as /etc/data; an absolute path
          // does not use the base.
          p = boost::filesystem::path(baseDirectory) / p;
        }
        // Works on the text alone: the path need not exist, and symbolic links are not followed.
        return p.lexically_normal().string();
      }

      void ReadPlugins(Configuration& target, const Json::Value& document,
                       const std::string& baseDirectory)
      {
        if (!document.isMember("Plugins"))
        {
          return;
        }
        const Json::Value& plugins = document["Plugins"];
        if (!plugins.isArray())
        {
          ThrowBadOptionType("Plugins", "a list of strings");
        }
        for (Json::ArrayIndex i = 0; i < plugins.size(); i++)
        {
          if (!plugins[i].isString())
          {
            ThrowBadOptionType("Plugins", "a list of strings");
          }
          // Keeps the order of the list and does not remove duplicates.
          target.plugins.push_back(ResolvePath(plugins[i].asString(), baseDirectory));
        }
      }

      void ReadExtensions(Configuration& target, const Json::Value& devHost)
      {
        if (!devHost.isMember("Extensions"))
        {
          return;
        }
        const Json::Value& extensions = devHost["Extensions"];
        if (!extensions.isArray())
        {
          ThrowBadOptionType("DevHost.Extensions", "a list of objects");
        }
        for (Json::ArrayIndex i = 0; i < extensions.size(); i++)
        {
          const Json::Value& entry = extensions[i];
          if (!entry.isObject())
          {
            ThrowBadOptionType("DevHost.Extensions", "a list of objects");
          }
          // Built afresh for each entry, so that an option left out does not inherit the value of
          // the entry before.
          PretendExtension extension;
          ReadString(extension.id, entry, "ID", "DevHost.Extensions.ID");
          // ReadString is silent about a missing key, so the requirement for an ID has to be
          // enforced here.
          if (extension.id.empty())
          {
            throw MorvaneException(ErrorCode_BadFileFormat,
                                   "Each entry of \"DevHost.Extensions\" needs a non-empty \"ID\"",
                                   true);
          }
          ReadString(extension.version, entry, "Version", "DevHost.Extensions.Version");
          ReadString(extension.description, entry, "Description", "DevHost.Extensions.Description");
          ReadString(extension.rootUri, entry, "RootUri", "DevHost.Extensions.RootUri");
          // Set before reading, so that an entry without "Configuration" still carries an object,
          // which MergeSections later walks through.
          extension.configuration = Json::objectValue;
          ReadObject(extension.configuration, entry, "Configuration");
          target.extensions.push_back(extension);
        }
      }

      void ReadUsers(Configuration& target, const Json::Value& devHost)
      {
        if (!devHost.isMember("Users"))
        {
          return;
        }
        const Json::Value& users = devHost["Users"];
        if (!users.isArray())
        {
          ThrowBadOptionType("DevHost.Users", "a list of objects");
        }
        for (Json::ArrayIndex i = 0; i < users.size(); i++)
        {
          const Json::Value& entry = users[i];
          if (!entry.isObject())
          {
            ThrowBadOptionType("DevHost.Users", "a list of objects");
          }
          StandInUser user;
          ReadString(user.name, entry, "Name", "DevHost.Users.Name");
          ReadString(user.token, entry, "Token", "DevHost.Users.Token");
          // Only the token is required; a missing name, role or profile is accepted.
          if (user.token.empty())
          {
            throw MorvaneException(ErrorCode_BadFileFormat,
                                   "Each entry of \"DevHost.Users\" needs a non-empty \"Token\"",
                                   true);
          }
          ReadString(user.role, entry, "Role", "DevHost.Users.Role");
          // An entry without "Profile" gets an empty object, not null.
          user.profile = Json::objectValue;
          ReadObject(user.profile, entry, "Profile");
          target.users.push_back(user);
        }
      }

      // The sections a pretend extension would have are added to the whole configuration; what
      // the administrator wrote wins, member by member.
      void MergeSections(Json::Value& document, const Json::Value& sections)
      {
        // For example, a document {"A": {"x": 1}} merged with {"A": {"x": 2, "y": 3}, "B": 4}
        // becomes {"A": {"x": 1, "y": 3}, "B": 4}.
        for (const std::string& name : sections.getMemberNames())
        {
          const Json::Value& section = sections[name];
          if (!document.isMember(name))
          {
            document[name] = section;
          }
          else if (document[name].isObject() && section.isObject())
          {
            // Goes one level deep: a member present on both sides keeps the document's value
            // whole, even when both are objects. If either section is not an object, this loop is
            // skipped and the document's section stands.
            for (const std::string& member : section.getMemberNames())
            {
              if (!document[name].isMember(member))
              {
                document[name][member] = section[member];
              }
            }
          }
        }
      }
    }

    void ParseConfiguration(Configuration& target, const Json::Value& document,
                            const std::string& baseDirectory)
    {
      // Has to come before the readers, since they call isMember, which jsoncpp does not allow on
      // an array or a text.
      if (!document.isObject())
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "The configuration must be a JSON object",
                               true);
      }

      Configuration result;
      // Set ahead of the reading below, so that an absent or empty "StorageDirectory" falls back
      // to this folder.
      result.storageDirectory = ResolvePath("MorvaneStorage", baseDirectory);

      ReadString(result.name, document, "Name", "Name");
      ReadString(result.httpBindAddress, document, "HttpBindAddress", "HttpBindAddress");
      ReadPort(result.httpPort, document, "HttpPort");

      // Goes through a 64-bit copy because ReadUnsigned writes a uint64_t; with the maximum of
      // 1024 the cast back loses nothing.
      uint64_t threads = result.httpThreadsCount;
      ReadUnsigned(threads, document, "HttpThreadsCount", 1024);
      // ReadUnsigned lets zero pass, so options that need at least 1 test for it themselves, as
      // the two timing options below also do.
      if (threads == 0)
      {
        ThrowBadOptionType("HttpThreadsCount", "a positive integer");
      }
      result.httpThreadsCount = static_cast<unsigned int>(threads);

      uint64_t keepAlive = result.httpKeepAliveTimeout;
      ReadUnsigned(keepAlive, document, "HttpKeepAliveTimeout", 3600);
      if (keepAlive == 0)
      {
        ThrowBadOptionType("HttpKeepAliveTimeout", "an integer between 1 and 3600 (seconds)");
      }
      result.httpKeepAliveTimeout = static_cast<unsigned int>(keepAlive);

      uint64_t stableAge = result.stableAge;
      ReadUnsigned(stableAge, document, "StableAge", 86400);
      if (stableAge == 0)
      {
        ThrowBadOptionType("StableAge", "an integer between 1 and 86400 (seconds)");
      }
      result.stableAge = static_cast<unsigned int>(stableAge);

      std::string storage;
      ReadString(storage, document, "StorageDirectory", "StorageDirectory");
      // An empty text counts as absent; resolved like other paths, it would name the
      // configuration's own folder.
      if (!storage.empty())
      {
        result.storageDirectory = ResolvePath(storage, baseDirectory);
      }

      ReadPlugins(result, document, baseDirectory);
      ReadString(result.dicomAet, document, "DicomAet", "DicomAet");
      ReadPort(result.dicomPort, document, "DicomPort");
      ReadObject(result.dicomModalities, document, "DicomModalities");
      ReadObject(result.peers, document, "Peers");

      if (document.isMember("DicomWeb"))
      {
        ReadObject(result.dicomWeb, document, "DicomWeb");
      }

      ReadString(result.ingestTranscoding, document, "IngestTranscoding", "IngestTranscoding");
      ReadBoolean(result.overwriteInstances, document, "OverwriteInstances");
      ReadBoolean(result.storageCompression, document, "StorageCompression");
      // With the type's own maximum as the limit, each non-negative integer that fits 64 bits is
      // accepted, zero included.
      ReadUnsigned(result.maximumPatientCount, document, "MaximumPatientCount",
                   std::numeric_limits<uint64_t>::max());
      ReadUnsigned(result.maximumStorageSize, document, "MaximumStorageSize",
                   std::numeric_limits<uint64_t>::max());
      ReadString(result.maximumStorageMode, document, "MaximumStorageMode", "MaximumStorageMode");

      if (document.isMember("DevHost"))
      {
        const Json::Value& devHost = document["DevHost"];
        if (!devHost.isObject())
        {
          ThrowBadOptionType("DevHost", "an object");
        }
        ReadString(result.reportedVersion, devHost, "ReportedVersion", "DevHost.ReportedVersion");
        // Tests the resulting value, whether it was written in the section or is the default.
        if (result.reportedVersion.empty())
        {
          ThrowBadOptionType("DevHost.ReportedVersion", "a non-empty string");
        }
        ReadExtensions(result, devHost);
        ReadUsers(result, devHost);
        ReadUnsigned(result.maximumZipEntrySize, devHost, "MaximumZipEntrySize", UINT64_MAX);
        ReadUnsigned(result.maximumZipExpansionRatio, devHost, "MaximumZipExpansionRatio", 1000000);
        ReadBoolean(result.mediaTranscoding, devHost, "MediaTranscoding");
      }

      // The fields above were read from the document as written, so the sections merged from here
      // on change the stored document but not those fields.
      result.document = document;
      // Runs in list order: if two extensions bring the same member, the earlier one wins, because
      // its value is already in the document when the later one is merged.
      for (const PretendExtension& extension : result.extensions)
      {
        MergeSections(result.document, extension.configuration);
      }

      target = result;
    }

    void ReadConfiguration(Configuration& target, const std::string& path)
    {
      std::ifstream stream(path.c_str(), std::ios::binary);
      // The directory test is separate because on some platforms opening a directory as a stream
      // succeeds and only reading fails.
      if (!stream || boost::filesystem::is_directory(path))
      {
        throw MorvaneException(ErrorCode_InexistentFile,
                               "Cannot read the configuration file: " + path, true);
      }

      // Comments are accepted and dropped. Text after the document, or a key given twice in one
      // object, is an error, so that no setting is lost in silence.
      Json::CharReaderBuilder builder;
      builder["collectComments"] = false;
      builder["allowComments"] = true;
      builder["failIfExtra"] = true;
      builder["rejectDupKeys"] = true;

      Json::Value document;
      std::string errors;
      if (!Json::parseFromStream(builder, stream, &document, &errors))
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               "The configuration file " + path + " is not valid JSON: " + errors,
                               true);
      }

      // Made absolute first, because a bare file name has an empty parent path, and relative
      // options would then depend on the working directory at the time they are used.
      const std::string absolute = boost::filesystem::absolute(path).lexically_normal().string();
      ParseConfiguration(target, document,
                         boost::filesystem::path(absolute).parent_path().string());
      // Has to follow ParseConfiguration, which assigns the whole target and would overwrite a
      // path set earlier.
      target.path = absolute;
    }
  }
}
