#pragma once

#include "Support/FreePort.h"

#include <httplib.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Morvane
{
  namespace DicomNetworkTests
  {
    using TestSupport::FindFreePort;

    // A child process ended by its id (SIGTERM) when the object goes. Its output goes to a file.
    class ChildProcess
    {
    public:
      ChildProcess(const std::vector<std::string>& arguments, const std::string& logPath,
                   const std::string& workingDirectory = "");
      ~ChildProcess();
      pid_t GetPid() const { return pid_; }
      // Once it has been waited for elsewhere: its id may already be another process's.
      void Reaped() { pid_ = -1; }

    private:
      pid_t pid_;
    };

    // Runs a command to its end; its exit status, with standard output and error in `output`.
    int RunTool(std::string& output, const std::vector<std::string>& arguments,
                const std::string& workingDirectory = "");

    Json::Value ParseJson(const std::string& text);

    // A lumora-devhost on 127.0.0.1 with its DICOM listener, stopping with the tests.
    class DevHostNode
    {
    public:
      DevHostNode(const std::string& folder, const std::string& aet, uint16_t dicomPort,
                  const Json::Value& modalities, unsigned int scuTimeout = 3,
                  const Json::Value& moreConfiguration = Json::Value());
      uint16_t GetHttpPort() const { return httpPort_; }
      uint16_t GetDicomPort() const { return dicomPort_; }
      const std::string& GetAet() const { return aet_; }

      httplib::Client Client() const;
      Json::Value Get(const std::string& path, int expectedStatus = 200) const;
      // Posts a body (JSON text); the answer's status in `status` when given.
      Json::Value Post(const std::string& path, const std::string& body,
                       int* status = nullptr) const;
      // Follows a job to its end.
      Json::Value WaitForJob(const std::string& id) const;
      // The archive's identifier of a study, "" when it does not hold it.
      std::string LookupStudy(const std::string& studyInstanceUid) const;

    private:
      std::string aet_;
      uint16_t httpPort_;
      uint16_t dicomPort_;
      std::unique_ptr<ChildProcess> process_;
    };

    // DCMTK's archive (dcmqrscp, in its default forking mode) as "QRSCP", knowing the given
    // nodes as move destinations.
    class DcmtkArchive
    {
    public:
      DcmtkArchive(const std::string& folder,
                   const std::vector<std::pair<std::string, uint16_t>>& destinations);
      uint16_t GetPort() const { return port_; }
      std::string GetLog() const;  // what it wrote so far (verbose)

    private:
      uint16_t port_;
      std::string log_;
      std::unique_ptr<ChildProcess> process_;
    };

    // A socket of 127.0.0.1 that listens and never accepts: associations hear nothing.
    class SilentPeer
    {
    public:
      SilentPeer();
      ~SilentPeer();
      uint16_t GetPort() const { return port_; }

    private:
      int fd_;
      uint16_t port_;
    };

    Json::Value Modality(const std::string& aet, uint16_t port);
  }
}
