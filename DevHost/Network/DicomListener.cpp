/*
 * Accepts DICOM connections on a socket of its own and serves each on a separate thread. The
 * accept thread starts a thread per connection; there Serve negotiates the association and
 * ServeCommands passes its requests to the handlers. These threads share the handlers, the DCMTK
 * network, the stop flag and a wake pipe, while DCMTK's process-wide socket handle is used under a
 * mutex. Shutdown depends on order: the flag, the pipe, the accept thread, the association
 * threads, and last the network and descriptors they were using.
 */
#include "Network/DicomListener.h"

#include "Network/DcmtkHandles.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <dcmtk/dcmnet/dul.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // DCMTK's acceptor binds every interface and cannot be told otherwise. The listener binds
      // its own socket instead and hands each accepted connection to DCMTK through
      // dcmExternalSocketHandle, a process-wide value read by the next association received:
      // setting it and receiving happen under this lock. Outgoing associations never read it.
      std::mutex externalSocketMutex_;

      std::string Describe(const DicomListenerSettings& settings)
      {
        return settings.bindAddress + ":" + std::to_string(settings.port);
      }

      [[noreturn]] void ThrowUnavailable(const DicomListenerSettings& settings,
                                         const std::string& why)
      {
        throw MorvaneException(ErrorCode_DicomPortUnavailable,
                               "Cannot listen for DICOM on " + Describe(settings) + ": " + why,
                               false);
      }

      // Returns a descriptor the caller must close, or throws with nothing left open. The lookup
      // asks for IPv4 only, and the first address found is the one used.
      int OpenListeningSocket(const DicomListenerSettings& settings)
      {
        addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int lookup = getaddrinfo(settings.bindAddress.c_str(), nullptr, &hints, &found);
        // getaddrinfo returns its own error codes, which gai_strerror translates; errno is not the
        // source here.
        if (lookup != 0 || found == nullptr)
        {
          ThrowUnavailable(settings, std::string("unknown address (") + gai_strerror(lookup) + ")");
        }
        sockaddr_in address;
        memcpy(&address, found->ai_addr, sizeof(address));
        freeaddrinfo(found);
        // The lookup was given no service name, so the port is filled in here, in network byte
        // order: 104 (0x0068) is stored as the bytes 00 68.
        address.sin_port = htons(settings.port);

        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
        {
          ThrowUnavailable(settings, strerror(errno));
        }
        const int yes = 1;
        // Lets a restarted host bind its port again while connections of the previous run still
        // linger in the TCP stack.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(fd, 16) != 0)
        {
          // Copied before close, which may overwrite errno.
          const std::string why = strerror(errno);
          close(fd);
          ThrowUnavailable(settings, why);
        }
        return fd;
      }

      // When port 0 is requested the system picks one during bind, and getsockname is how to learn
      // which.
      uint16_t GetBoundPort(int fd)
      {
        sockaddr_in address;
        socklen_t length = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
      }

      // Returns the called title and writes the calling one to its first argument. A title has at
      // most 16 characters, so both buffers leave room; the null buffer skips the responding
      // title.
      std::string ReadCalledAndCallingAet(std::string& calling, T_ASC_Parameters* parameters)
      {
        char callingAet[64] = "";
        char calledAet[64] = "";
        ASC_getAPTitles(parameters, callingAet, sizeof(callingAet), calledAet, sizeof(calledAet),
                        nullptr, 0);
        calling = callingAet;
        return calledAet;
      }
    }

    std::vector<std::string> DicomCommandHandler::GetTransferSyntaxes() const
    {
      return {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
              UID_BigEndianExplicitTransferSyntax};
    }

    // The accept thread is started last, once every field it reads has its value. A constructor
    // that throws runs no destructor, so the failure path closes by hand what was opened before
    // it.
    DicomListener::DicomListener(const DicomListenerSettings& settings,
                                 std::vector<std::unique_ptr<DicomCommandHandler>> handlers) :
      settings_(settings),
      handlers_(std::move(handlers)),
      port_(0),
      listenSocket_(-1),
      wakeRead_(-1),
      wakeWrite_(-1),
      network_(nullptr),
      stopping_(false)
    {
      listenSocket_ = OpenListeningSocket(settings_);
      port_ = GetBoundPort(listenSocket_);
      // Keeps the real port in the settings too, so that the log line shows the chosen port and
      // not a configured 0.
      settings_.port = port_;

      // poll can watch descriptors but not the stop flag, so the pipe makes a stop visible to
      // threads that are blocked in poll.
      int wake[2];
      OFCondition condition = EC_Normal;
      if (pipe2(wake, O_CLOEXEC) != 0)
      {
        condition = makeOFCondition(0, 1, OF_error, strerror(errno));
      }
      else
      {
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
        // With an external socket set, DCMTK prepares an acceptor without binding anything.
        std::lock_guard<std::mutex> lock(externalSocketMutex_);
        dcmExternalSocketHandle.set(listenSocket_);
        condition = ASC_initializeNetwork(NET_ACCEPTOR, port_,
                                          static_cast<int>(settings_.timeoutSeconds), &network_);
        // Cleared before the lock is released, so that the listening socket is not taken for an
        // accepted connection later.
        dcmExternalSocketHandle.set(DCMNET_INVALID_SOCKET);
      }
      // Failures of the pipe and of DCMTK both arrive here. After a failed pipe2 the wake
      // descriptors are still -1 and are not closed.
      if (condition.bad())
      {
        close(listenSocket_);
        if (wakeRead_ >= 0)
        {
          close(wakeRead_);
          close(wakeWrite_);
        }
        throw MorvaneException(
          ErrorCode_NetworkProtocol,
          std::string("Cannot prepare the DICOM listener: ") + condition.text(), false);
      }

      acceptThread_ = std::thread([this] { AcceptLoop(); });
      LOG(WARNING) << "DICOM listener of " << settings_.aet << " on " << Describe(settings_);
    }

    DicomListener::~DicomListener()
    {
      // Set before the byte is written: a thread woken by the pipe must already see the flag, or
      // it would go on as if nothing had happened.
      stopping_ = true;
      const char byte = 0;
      // The pipe stays readable from now on: every wait below sees it.
      if (write(wakeWrite_, &byte, 1) != 1)
      {
        LOG(ERROR) << "Cannot wake the DICOM listener: " << strerror(errno);
      }
      // Joined first because this thread adds and removes associations. Once it has ended, the
      // list can be walked without a lock.
      acceptThread_.join();
      for (const auto& association : associations_)
      {
        association->thread.join();
      }
      // The association threads use the network and poll the wake pipe, so these go only after the
      // joins.
      ASC_dropNetwork(&network_);
      close(listenSocket_);
      close(wakeRead_);
      close(wakeWrite_);
    }

    // Sleeps without a time limit until a connection or the wake pipe ends the poll. Only this
    // thread touches associations_ while the listener runs, which is why the list has no mutex.
    void DicomListener::AcceptLoop()
    {
      while (!stopping_)
      {
        pollfd waits[2] = {{listenSocket_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0)
        {
          if (errno == EINTR)
          {
            continue;
          }
          LOG(ERROR) << "The DICOM listener stops: " << strerror(errno);
          return;
        }
        if (stopping_ || (waits[0].revents & POLLIN) == 0)
        {
          continue;
        }

        // The close-on-exec flag is not inherited from the listening socket and has to be asked
        // for again. A failed accept, for instance because the peer has already gone, just leads
        // to the next wait.
        const int connection = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
        {
          continue;
        }

        // Ended threads are collected when the next connection arrives, and before the count
        // below, or they would use up places. The join is short, since setting the flag is the
        // last thing such a thread does.
        associations_.remove_if([](const std::unique_ptr<Association>& association) {
          if (association->finished)
          {
            association->thread.join();
            return true;
          }
          return false;
        });
        // With the maximum at 16 and 16 threads still running, the next connection is closed
        // without any DICOM answer. Peers that have connected but sent nothing yet count too.
        if (associations_.size() >= settings_.maximumAssociations)
        {
          LOG(WARNING) << "DICOM listener: too many associations at once, a connection is closed";
          close(connection);
          continue;
        }

        // The object lives on the heap so that the pointer given to the thread stays valid when
        // the unique_ptr moves into the list, even if the thread finishes before that.
        std::unique_ptr<Association> association(new Association);
        Association* running = association.get();
        association->thread = std::thread([this, connection, running] {
          Serve(connection);
          running->finished = true;
        });
        associations_.push_back(std::move(association));
      }
    }

    // True when the socket has data or the peer has hung up, which the next read then finds out. A
    // timeout, a stop or a poll error gives false. Settings of 30 seconds make a wait of 30,000
    // ms.
    bool DicomListener::WaitForData(int socket) const
    {
      pollfd waits[2] = {{socket, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
      const int ready = poll(waits, 2, static_cast<int>(settings_.timeoutSeconds) * 1000);
      return ready > 0 && !stopping_ && (waits[0].revents & (POLLIN | POLLHUP)) != 0;
    }

    // Owns the descriptor until DCMTK takes it over, so the early exits close it here, while later
    // ones leave the connection to DcmtkAssociation.
    void DicomListener::Serve(int socket)
    {
      // A peer that connects and says nothing is not worth holding the association lock for.
      if (!WaitForData(socket))
      {
        close(socket);
        return;
      }

      DcmtkAssociation association;
      OFCondition condition;
      {
        // The handle has to keep this connection until the receive has read it, so associations
        // are received one after the other. Once received, they are served in parallel.
        std::lock_guard<std::mutex> lock(externalSocketMutex_);
        dcmExternalSocketHandle.set(socket);
        condition =
          ASC_receiveAssociation(network_, &association.Get(), ASC_DEFAULTMAXPDU, nullptr, nullptr,
                                 OFFalse, DUL_BLOCK, static_cast<int>(settings_.timeoutSeconds));
        dcmExternalSocketHandle.set(DCMNET_INVALID_SOCKET);
      }
      // Tested before the condition, because it decides who closes the socket: once there is an
      // association, its destructor does, and closing here as well would hit a descriptor that may
      // already be reused.
      if (association.Get() == nullptr)
      {
        close(socket);  // DCMTK never took the connection
        return;
      }
      if (condition.bad())
      {
        LOG(WARNING) << "DICOM listener: cannot receive an association: " << condition.text();
        return;
      }

      std::string callingAet;
      const std::string calledAet = ReadCalledAndCallingAet(callingAet, association.Get()->params);
      // The comparison is exact, including upper and lower case. The refusal is sent before any
      // handler is involved.
      if (calledAet != settings_.aet)
      {
        LOG(WARNING) << "DICOM listener: refused an association from " << callingAet << " calling "
                     << calledAet << " instead of " << settings_.aet;
        T_ASC_RejectParameters rejection = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                            ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED};
        ASC_rejectAssociation(association.Get(), &rejection);
        return;
      }

      // Each handler's syntaxes with its own transfer syntaxes; DCMTK leaves a context that an
      // earlier call accepted as it is.
      condition = EC_Normal;
      for (const auto& handler : handlers_)
      {
        const std::vector<std::string> abstract = handler->GetAbstractSyntaxes();
        const std::vector<std::string> transfer = handler->GetTransferSyntaxes();
        // These vectors only point into the strings of abstract and transfer, which therefore have
        // to stay alive until the DCMTK call returns.
        std::vector<const char*> abstractSyntaxes, transferSyntaxes;
        for (const std::string& syntax : abstract)
        {
          abstractSyntaxes.push_back(syntax.c_str());
        }
        for (const std::string& syntax : transfer)
        {
          transferSyntaxes.push_back(syntax.c_str());
        }
        condition = ASC_acceptContextsWithPreferredTransferSyntaxes(
          association.Get()->params, abstractSyntaxes.data(),
          static_cast<int>(abstractSyntaxes.size()), transferSyntaxes.data(),
          static_cast<int>(transferSyntaxes.size()));
        if (condition.bad())
        {
          break;
        }
      }
      // The answer goes out once, after each handler has had its turn, since it carries the result
      // for every proposed context.
      if (condition.good())
      {
        condition = ASC_acknowledgeAssociation(association.Get());
      }
      if (condition.bad())
      {
        LOG(WARNING) << "DICOM listener: cannot accept the association of " << callingAet << ": "
                     << condition.text();
        ASC_abortAssociation(association.Get());
        return;
      }

      ServeCommands(association.Get(), callingAet);
    }

    // Runs until the peer releases or aborts, a wait or a handler fails, the peer stays silent too
    // long, or the listener stops. It ends the dialogue only; the caller's DcmtkAssociation frees
    // the object.
    void DicomListener::ServeCommands(T_ASC_Association* association, const std::string& callingAet)
    {
      // Counts empty one-second waits in a row. With a timeout of 30, the thirtieth aborts the
      // association; a received command sets it back to 0.
      unsigned int idleSeconds = 0;
      for (;;)
      {
        T_ASC_PresentationContextID presentationContext = 0;
        T_DIMSE_Message request;
        // One-second waits, so that a stop or a silent peer is noticed.
        const OFCondition condition = DIMSE_receiveCommand(association, DIMSE_NONBLOCKING, 1,
                                                           &presentationContext, &request, nullptr);
        if (condition == DIMSE_NODATAAVAILABLE)
        {
          if (stopping_ || ++idleSeconds >= settings_.timeoutSeconds)
          {
            ASC_abortAssociation(association);
            return;
          }
          continue;
        }
        if (condition == DUL_PEERREQUESTEDRELEASE)
        {
          ASC_acknowledgeRelease(association);
          return;
        }
        if (condition == DUL_PEERABORTEDASSOCIATION)
        {
          return;
        }
        if (condition.bad())
        {
          LOG(WARNING) << "DICOM listener: association of " << callingAet
                       << " ends: " << condition.text();
          ASC_abortAssociation(association);
          return;
        }

        idleSeconds = 0;
        DicomCommandHandler* handler = nullptr;
        // The choice goes by command alone, not by the SOP class of the context. If two handlers
        // name the same command, the later one in the list gets the request.
        for (const auto& candidate : handlers_)
        {
          if (candidate->GetCommand() == request.CommandField)
          {
            handler = candidate.get();
          }
        }
        const DicomCommandContext context = {association, presentationContext, callingAet};
        // A command without a handler becomes a bad condition, so it takes the same path as a
        // failed handler: a log line, then an abort.
        const OFCondition handled = (handler == nullptr)
                                      ? makeOFCondition(0, 2, OF_error, "unsupported command")
                                      : handler->Handle(context, request);
        if (handled.bad())
        {
          LOG(WARNING) << "DICOM listener: command " << static_cast<int>(request.CommandField)
                       << " of " << callingAet << " failed: " << handled.text();
          ASC_abortAssociation(association);
          return;
        }
      }
    }
  }
}
