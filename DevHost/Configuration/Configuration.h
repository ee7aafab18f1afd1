#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // An extension the host pretends to have loaded: it appears in GET /plugins and
    // /plugins/{id}, and its configuration sections are added to the whole configuration that
    // extensions read, so that their detection of siblings sees it as installed.
    struct PretendExtension
    {
      std::string id;
      std::string version;
      std::string description;
      std::string rootUri;        // as an extension would set it, e.g. "../dicom-web/app/"
      Json::Value configuration;  // object: top-level section name -> section
    };

    // A user of the access-control stand-in: a token (sent as "Authorization: Bearer <token>",
    // in a "token" or "auth-token" header, or as such a query argument), the role whose
    // permissions and labels the user has, and further members of the user's profile.
    struct StandInUser
    {
      std::string name;
      std::string token;
      std::string role;     // a role of the roles document; empty: the profile's own
      Json::Value profile;  // object; its members are answered in the user's profile
    };

    // The host's configuration, read once at start-up and then only read (from any thread).
    struct Configuration
    {
      // The whole document as written (comments dropped), with the pretend extensions' sections
      // merged in: this is what extensions receive from the whole-configuration service.
      Json::Value document;

      std::string path;  // of the file read; relative paths below are resolved from its folder

      std::string name = "Morvane";
      std::string httpBindAddress = "127.0.0.1";
      uint16_t httpPort = 8042;
      unsigned int httpThreadsCount = 16;     // kept; more are started while connections need them
      unsigned int httpKeepAliveTimeout = 5;  // seconds an idle connection is kept open
      std::string storageDirectory;           // absolute; default "MorvaneStorage" beside the file
      unsigned int stableAge = 5;             // seconds from a study's last instance to "stable"
      std::vector<std::string> plugins;       // absolute paths of libraries, in load order

      std::string dicomAet = "MORVANE";
      uint16_t dicomPort = 4242;
      Json::Value dicomModalities = Json::objectValue;
      Json::Value peers = Json::objectValue;
      Json::Value dicomWeb = Json::objectValue;

      // Reported by GET /system.
      std::string ingestTranscoding;
      bool overwriteInstances = false;
      bool storageCompression = false;
      uint64_t maximumPatientCount = 0;
      uint64_t maximumStorageSize = 0;  // megabytes, 0 for no limit
      std::string maximumStorageMode = "Recycle";

      // "DevHost" section: what only the stand-in has.
      std::string reportedVersion = "mainline";   // the version text of the context
      uint64_t maximumZipEntrySize = 4ull << 30;  // bytes an entry of a ZIP upload may expand to
      uint64_t maximumZipExpansionRatio = 100;    // a ZIP upload's expansion over its own size
      bool mediaTranscoding = false;  // DICOMDIR exports decompress rather than widen the profile
      std::vector<PretendExtension> extensions;
      std::vector<StandInUser> users;
    };

    // Reads a JSON document with comments. Throws MorvaneException with ErrorCode_InexistentFile
    // (missing or unreadable file) or ErrorCode_BadFileFormat (not JSON, or a key of the wrong
    // type); the details name the file and the key.
    void ReadConfiguration(Configuration& target, const std::string& path);

    // The refusal of an option of the wrong type (ErrorCode_BadFileFormat, logged): "The
    // configuration option "<key>" is not <expected> as expected". For the modules that read
    // options of their own.
    [[noreturn]] void ThrowBadOptionType(const std::string& key, const char* expected);

    // Same rules on a document already parsed; relative paths are resolved from baseDirectory.
    void ParseConfiguration(Configuration& target, const Json::Value& document,
                            const std::string& baseDirectory);
  }
}
