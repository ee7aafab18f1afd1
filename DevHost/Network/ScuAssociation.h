#pragma once

#include "Network/DcmtkHandles.h"
#include "Network/RemoteModality.h"

#include <dcmtk/dcmnet/dimse.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // One presentation context to propose: an abstract syntax and its transfer syntaxes.
    struct ProposedContext
    {
      std::string abstractSyntax;
      std::vector<std::string> transferSyntaxes;
    };

    // An outgoing association, opened by the constructor and released by the destructor.
    // Every failure throws MorvaneException(ErrorCode_NetworkProtocol) whose details name the
    // operation and the node ("C-FIND to PACS@127.0.0.1:104 failed: ...") and say why: a refused
    // connection, a rejected association and its reason, no answer within the timeout, a
    // context the peer did not accept, a failure status. Not thread-safe: one user at a time.
    class ScuAssociation
    {
    public:
      // `operation` names what the association is for in messages ("C-STORE"). At most 128
      // contexts. Every step waits at most timeoutSeconds.
      ScuAssociation(const std::string& operation, const std::string& callingAet,
                     const RemoteModality& modality, unsigned int timeoutSeconds,
                     const std::vector<ProposedContext>& contexts);
      ~ScuAssociation();

      ScuAssociation(const ScuAssociation&) = delete;
      ScuAssociation& operator=(const ScuAssociation&) = delete;

      T_ASC_Association* Get() { return association_.Get(); }
      int GetTimeout() const { return timeout_; }
      DIC_US NextMessageId() { return association_.Get()->nextMsgID++; }

      // The accepted context of the abstract syntax (with this transfer syntax when one is
      // given), 0 when there is none.
      T_ASC_PresentationContextID FindContext(const std::string& abstractSyntax,
                                              const std::string& transferSyntax = "") const;

      // The transfer syntax the peer accepted for a context.
      std::string GetTransferSyntax(T_ASC_PresentationContextID context) const;

      // "C-STORE to PACS@127.0.0.1:104"
      const std::string& Describe() const { return description_; }

      // Aborts the association and throws the failure, with the reason.
      [[noreturn]] void Fail(const std::string& why);

      // Releases (aborting when the peer mishandles the release); nothing left to do after.
      void Release();

    private:
      std::string description_;
      int timeout_;
      DcmtkNetwork network_;
      DcmtkAssociation association_;
      bool open_;
    };

    // "0xa700": how statuses appear in messages.
    std::string FormatDimseStatus(DIC_US status);
  }
}
