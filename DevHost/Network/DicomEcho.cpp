/*
 * Checks that a remote modality answers the DICOM verification service. One association is
 * negotiated with a single presentation context, one C-ECHO travels over it, and the association
 * is released or aborted. Ownership of the DCMTK parameters changes on the way: the function frees
 * them itself until an association holds them. Failures found at any step become one exception
 * type whose text names the modality and the step.
 */
#include "Network/DicomEcho.h"

#include "Network/DcmtkHandles.h"

#include "MorvaneException.h"

#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/dul.h>

#include <algorithm>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // For the title ARCHIVE on host pacs and port 104, the text starts with "C-ECHO to
      // ARCHIVE@pacs:104 failed: ".
      [[noreturn]] void ThrowEchoFailure(const RemoteModality& modality, const std::string& why)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               "C-ECHO to " + modality.aet + "@" + modality.host + ":" +
                                 std::to_string(modality.port) + " failed: " + why,
                               false);
      }

      void CheckCondition(const OFCondition& condition, const RemoteModality& modality,
                          const char* step)
      {
        if (condition.bad())
        {
          ThrowEchoFailure(modality, std::string(step) + ": " + condition.text());
        }
      }
    }

    void EchoRemoteModality(const std::string& callingAet, const RemoteModality& modality,
                            unsigned int timeoutSeconds)
    {
      const int timeout = static_cast<int>(timeoutSeconds);

      // The connection timeout is process-wide in DCMTK; every outgoing association of the dev
      // host uses the same bound, so setting it here is harmless to the others.
      dcmConnectionTimeout.set(timeout);

      // Declared before the association, so that it is destroyed after it: the association must be
      // dropped while its network still exists.
      DcmtkNetwork network;
      CheckCondition(ASC_initializeNetwork(NET_REQUESTOR, 0, timeout, &network.Get()), modality,
                     "cannot prepare the network");

      T_ASC_Parameters* parameters = nullptr;
      CheckCondition(ASC_createAssociationParameters(&parameters, ASC_DEFAULTMAXPDU), modality,
                     "cannot prepare the association");
      // From here on the parameters belong to the association (or are freed on failure below).
      DcmtkAssociation association;
      const std::string peerAddress = modality.host + ":" + std::to_string(modality.port);
      const char* transferSyntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                                        UID_LittleEndianImplicitTransferSyntax};
      OFCondition condition =
        ASC_setAPTitles(parameters, callingAet.c_str(), modality.aet.c_str(), nullptr);
      if (condition.good())
      {
        condition = ASC_setPresentationAddresses(parameters, OFStandard::getHostName().c_str(),
                                                 peerAddress.c_str());
      }
      if (condition.good())
      {
        // Presentation context ids must be odd, hence 1. The last argument is the length of
        // transferSyntaxes and has to follow it.
        condition =
          ASC_addPresentationContext(parameters, 1, UID_VerificationSOPClass, transferSyntaxes, 2);
      }
      if (condition.bad())
      {
        // No association holds the parameters yet, so they are freed before CheckCondition throws.
        ASC_destroyAssociationParameters(&parameters);
        CheckCondition(condition, modality, "cannot prepare the association");
      }

      condition = ASC_requestAssociation(network.Get(), parameters, &association.Get(), nullptr,
                                         nullptr, DUL_NOBLOCK, timeout);
      if (association.Get() == nullptr)
      {
        // DCMTK keeps the parameters only once it has an association to hold them.
        ASC_destroyAssociationParameters(&parameters);
      }
      // Tested before the general check because a rejection carries the peer's own reason, which
      // the condition text alone would not give.
      if (condition == DUL_ASSOCIATIONREJECTED)
      {
        T_ASC_RejectParameters rejection;
        ASC_getRejectParameters(association.Get()->params, &rejection);
        OFString text;
        std::string reason = ASC_printRejectParameters(text, &rejection);
        // DCMTK prints the reason over several lines; the error message stays on one.
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        ThrowEchoFailure(modality, "association rejected (" + reason + ")");
      }
      CheckCondition(condition, modality, "no association");

      // A peer can accept the association and still refuse its only context, which leaves nothing
      // to send the echo on.
      if (ASC_countAcceptedPresentationContexts(association.Get()->params) == 0)
      {
        ASC_abortAssociation(association.Get());
        ThrowEchoFailure(modality, "the modality does not accept the verification service");
      }

      DIC_US status = 0;
      DcmDataset* statusDetail = nullptr;
      condition = DIMSE_echoUser(association.Get(), association.Get()->nextMsgID++,
                                 DIMSE_NONBLOCKING, timeout, &status, &statusDetail);
      // Freed before the checks below, which may throw. It is null when the peer sent no detail,
      // and deleting null does nothing.
      delete statusDetail;
      if (condition.bad())
      {
        ASC_abortAssociation(association.Get());
        CheckCondition(condition, modality, "no answer to the C-ECHO request");
      }

      // The echo has succeeded once its answer is in; a peer that mishandles the release does
      // not change that.
      if (ASC_releaseAssociation(association.Get()).bad())
      {
        ASC_abortAssociation(association.Get());
      }
      // Looked at only after the release, so a peer that answers with an error still gets an
      // orderly end. The status is printed in decimal: 0x0122 reads 290.
      if (status != STATUS_Success)
      {
        ThrowEchoFailure(modality, "the modality answered the status " + std::to_string(status));
      }
    }
  }
}
