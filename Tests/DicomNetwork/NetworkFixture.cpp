#include "NetworkFixture.h"

#include "Support/HostStart.h"
#include "Support/Spawn.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Morvane
{
  namespace DicomNetworkTests
  {
    using TestSupport::Spawn;

    ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                               const std::string& logPath, const std::string& workingDirectory)
    {
      const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      pid_ = Spawn(arguments, log, workingDirectory);
      close(log);
    }

    ChildProcess::~ChildProcess()
    {
      if (pid_ > 0)
      {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
      }
    }

    int RunTool(std::string& output, const std::vector<std::string>& arguments,
                const std::string& workingDirectory)
    {
      char path[] = "/tmp/lumora-tool-XXXXXX";
      const int fd = mkstemp(path);
      const pid_t pid = Spawn(arguments, fd, workingDirectory);
      int status = 0;
      waitpid(pid, &status, 0);
      close(fd);
      std::ifstream stream(path);
      std::ostringstream content;
      content << stream.rdbuf();
      output = content.str();
      unlink(path);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Json::Value ParseJson(const std::string& text)
    {
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      Json::Value value;
      std::string errors;
      if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      {
        ADD_FAILURE() << "not JSON: " << text;
      }
      return value;
    }

    Json::Value Modality(const std::string& aet, uint16_t port)
    {
      Json::Value modality(Json::arrayValue);
      modality.append(aet);
      modality.append("127.0.0.1");
      modality.append(port);
      return modality;
    }

    DevHostNode::DevHostNode(const std::string& folder, const std::string& aet, uint16_t dicomPort,
                             const Json::Value& modalities, unsigned int scuTimeout,
                             const Json::Value& moreConfiguration) :
      aet_(aet),
      httpPort_(0),
      dicomPort_(dicomPort)
    {
      Json::Value configuration;
      configuration["StorageDirectory"] = folder + "/storage";
      configuration["DicomAet"] = aet;
      configuration["DicomPort"] = dicomPort;
      configuration["DicomServerEnabled"] = true;
      configuration["DicomScuTimeout"] = scuTimeout;
      configuration["DicomModalities"] = modalities;
      if (moreConfiguration.isObject())
      {
        for (const std::string& member : moreConfiguration.getMemberNames())
        {
          configuration[member] = moreConfiguration[member];
        }
      }
      // Another HTTP port when the one chosen was taken before the host could bind it.
      const std::string log = folder + "/host.log";
      TestSupport::HostStart start = TestSupport::HostStart_Exited;
      int exitStatus = TestSupport::kHostPortTaken;
      for (int attempt = 0; attempt < 5 && start == TestSupport::HostStart_Exited &&
                            exitStatus == TestSupport::kHostPortTaken;
           attempt++)
      {
        httpPort_ = FindFreePort();
        configuration["HttpPort"] = httpPort_;
        std::ofstream(folder + "/configuration.json") << configuration.toStyledString();
        process_.reset(new ChildProcess({LUMORA_DEVHOST_PATH, "--exit-after-seconds=600",
                                         "--exit-with-parent", folder + "/configuration.json"},
                                        log));
        start = TestSupport::WaitForHostToListen(exitStatus, process_->GetPid(), httpPort_, log);
        if (start == TestSupport::HostStart_Exited)
        {
          process_->Reaped();
        }
      }
      if (start == TestSupport::HostStart_Listening && !TestSupport::AnswersARequest(httpPort_))
      {
        start = TestSupport::HostStart_TimedOut;
      }
      if (start != TestSupport::HostStart_Listening)
      {
        ADD_FAILURE() << aet << " did not start:\n" << TestSupport::ReadLog(log);
      }
    }

    httplib::Client DevHostNode::Client() const
    {
      httplib::Client client("127.0.0.1", httpPort_);
      client.set_read_timeout(60, 0);
      return client;
    }

    Json::Value DevHostNode::Get(const std::string& path, int expectedStatus) const
    {
      auto result = Client().Get(path);
      if (!result)
      {
        ADD_FAILURE() << "GET " << path << " got no answer";
        return Json::nullValue;
      }
      EXPECT_EQ(expectedStatus, result->status) << path << ": " << result->body;
      return ParseJson(result->body);
    }

    Json::Value DevHostNode::Post(const std::string& path, const std::string& body,
                                  int* status) const
    {
      auto result = Client().Post(path, body, "application/json");
      if (!result)
      {
        ADD_FAILURE() << "POST " << path << " got no answer";
        return Json::nullValue;
      }
      if (status != nullptr)
      {
        *status = result->status;
      }
      else
      {
        EXPECT_EQ(200, result->status) << path << ": " << result->body;
      }
      return ParseJson(result->body);
    }

    Json::Value DevHostNode::WaitForJob(const std::string& id) const
    {
      Json::Value job;
      for (int i = 0; i < 1200; i++)
      {
        job = Get("/jobs/" + id);
        if (job["State"] == "Success" || job["State"] == "Failure")
        {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return job;
    }

    std::string DevHostNode::LookupStudy(const std::string& studyInstanceUid) const
    {
      auto result = Client().Post("/tools/lookup", studyInstanceUid, "text/plain");
      if (!result || result->status != 200)
      {
        return "";
      }
      const Json::Value found = ParseJson(result->body);
      return found.size() == 1 ? found[0]["ID"].asString() : "";
    }

    DcmtkArchive::DcmtkArchive(const std::string& folder,
                               const std::vector<std::pair<std::string, uint16_t>>& destinations) :
      port_(0),
      log_(folder + "/dcmqrscp.log")
    {
      mkdir((folder + "/qr").c_str(), 0755);
      // Ready once it answers an echo; on another port when it exits (the port was taken).
      bool ready = false;
      for (int attempt = 0; attempt < 5 && !ready; attempt++)
      {
        port_ = FindFreePort();
        std::ofstream configuration(folder + "/dcmqrscp.cfg");
        configuration << "NetworkTCPPort = " << port_
                      << "\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
                      << "HostTable BEGIN\n";
        for (const auto& destination : destinations)
        {
          configuration << "node" << destination.second << " = (" << destination.first
                        << ", 127.0.0.1, " << destination.second << ")\n";
        }
        configuration << "HostTable END\nVendorTable BEGIN\nVendorTable END\nAETable BEGIN\n"
                      << "QRSCP " << folder << "/qr RW (200, 1024mb) ANY\nAETable END\n";
        configuration.close();
        process_.reset(new ChildProcess({"dcmqrscp", "-v", "-c", folder + "/dcmqrscp.cfg"}, log_));
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHostStartDeadline;
        while (!ready && std::chrono::steady_clock::now() < deadline)
        {
          int status = 0;
          if (waitpid(process_->GetPid(), &status, WNOHANG) == process_->GetPid())
          {
            process_->Reaped();
            break;
          }
          std::string output;
          ready =
            RunTool(output, {"echoscu", "-aec", "QRSCP", "127.0.0.1", std::to_string(port_)}) == 0;
          if (!ready)
          {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }
        if (!ready && process_->GetPid() > 0)
        {
          break;  // running but never answering: another port would not help
        }
      }
      if (!ready)
      {
        ADD_FAILURE() << "dcmqrscp did not start:\n" << GetLog();
      }
    }

    std::string DcmtkArchive::GetLog() const
    {
      std::ifstream stream(log_);
      std::ostringstream content;
      content << stream.rdbuf();
      return content.str();
    }

    SilentPeer::SilentPeer() : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t length = sizeof(address);
      if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
          listen(fd_, 4) != 0 ||
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      {
        if (fd_ >= 0)
        {
          close(fd_);
        }
        throw std::runtime_error("Cannot listen for the silent peer");
      }
      port_ = ntohs(address.sin_port);
    }

    SilentPeer::~SilentPeer()
    {
      close(fd_);
    }
  }
}
