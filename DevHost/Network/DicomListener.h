#pragma once

#include "Network/DicomCommandHandler.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    struct DicomListenerSettings
    {
      std::string bindAddress = "127.0.0.1";  // IPv4 address or host name
      uint16_t port = 0;                      // 0: a free port chosen by the system (see GetPort)
      std::string aet;                        // the called title associations must name
      unsigned int timeoutSeconds = 30;       // silence after which an association is aborted
      unsigned int maximumAssociations = 16;  // connections beyond are closed at once
    };

    // The DICOM listener of the dev host. It listens on the bind address only, negotiates the
    // abstract syntaxes of its handlers, refuses associations that call another title than
    // its own ("called AE title not recognized"), and runs each association on a thread of its
    // own, handing every request to the handler of its command.
    class DicomListener
    {
    public:
      // Listens, then accepts on a thread of its own. Throws MorvaneException:
      // ErrorCode_DicomPortUnavailable when the address cannot be bound (port in use, privileged
      // port, unknown address), ErrorCode_NetworkProtocol when DCMTK cannot be prepared.
      DicomListener(const DicomListenerSettings& settings,
                    std::vector<std::unique_ptr<DicomCommandHandler>> handlers);

      // Stops accepting and waits for the associations in progress, which are aborted within
      // about a second.
      ~DicomListener();

      DicomListener(const DicomListener&) = delete;
      DicomListener& operator=(const DicomListener&) = delete;

      uint16_t GetPort() const { return port_; }

    private:
      struct Association
      {
        std::thread thread;
        std::atomic<bool> finished{false};
      };

      void AcceptLoop();
      void Serve(int socket);
      void ServeCommands(T_ASC_Association* association, const std::string& callingAet);
      bool WaitForData(int socket) const;

      DicomListenerSettings settings_;
      std::vector<std::unique_ptr<DicomCommandHandler>> handlers_;
      uint16_t port_;
      int listenSocket_;
      int wakeRead_;
      int wakeWrite_;
      T_ASC_Network* network_;
      std::atomic<bool> stopping_;
      std::list<std::unique_ptr<Association>> associations_;  // accept thread only, then destructor
      std::thread acceptThread_;
    };
  }
}
