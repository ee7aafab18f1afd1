/*
 * Opens, queries and closes an outgoing DICOM association on top of DCMTK. The constructor
 * prepares the network, fills in the parameters and negotiates; afterwards FindContext and
 * GetTransferSyntax read the negotiated result from the association's parameters. The flag open_
 * records whether the peer still has to be told of the end: Release and Fail both clear it before
 * acting, so the association is ended at most once, whichever of them or the destructor comes
 * first.
 */
#include "Network/ScuAssociation.h"

#include "MorvaneException.h"

#include <dcmtk/dcmnet/dul.h>

#include <algorithm>
#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Only throws and leaves the association alone, so it suits failures before open_ is set;
      // after that Fail is needed, which also aborts.
      [[noreturn]] void Throw(const std::string& description, const std::string& why)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol, description + " failed: " + why, false);
      }
    }

    std::string FormatDimseStatus(DIC_US status)
    {
      char buffer[16];
      // Padding to four digits keeps short statuses uniform: 0x122 becomes "0x0122".
      snprintf(buffer, sizeof(buffer), "0x%04x", static_cast<unsigned int>(status));
      return buffer;
    }

    ScuAssociation::ScuAssociation(const std::string& operation, const std::string& callingAet,
                                   const RemoteModality& modality, unsigned int timeoutSeconds,
                                   const std::vector<ProposedContext>& contexts) :
      description_(operation + " to " + modality.aet + "@" + modality.host + ":" +
                   std::to_string(modality.port)),
      timeout_(static_cast<int>(timeoutSeconds)),
      open_(false)
    {
      // Context IDs are odd numbers in one byte, computed below as 2 * i + 1: index 0 gives 1 and
      // index 127 gives 255, so a 129th context would have no ID.
      if (contexts.empty() || contexts.size() > 128)
      {
        Throw(description_,
              "cannot propose " + std::to_string(contexts.size()) + " presentation contexts");
      }

      // The connection timeout is process-wide in DCMTK; every outgoing association of the
      // host uses the same bound.
      dcmConnectionTimeout.set(timeout_);

      OFCondition condition = ASC_initializeNetwork(NET_REQUESTOR, 0, timeout_, &network_.Get());
      if (condition.bad())
      {
        Throw(description_, std::string("cannot prepare the network: ") + condition.text());
      }

      T_ASC_Parameters* parameters = nullptr;
      condition = ASC_createAssociationParameters(&parameters, ASC_DEFAULTMAXPDU);
      if (condition.bad())
      {
        Throw(description_, std::string("cannot prepare the association: ") + condition.text());
      }
      const std::string peerAddress = modality.host + ":" + std::to_string(modality.port);
      condition = ASC_setAPTitles(parameters, callingAet.c_str(), modality.aet.c_str(), nullptr);
      if (condition.good())
      {
        condition = ASC_setPresentationAddresses(parameters, OFStandard::getHostName().c_str(),
                                                 peerAddress.c_str());
      }
      for (size_t i = 0; i < contexts.size() && condition.good(); i++)
      {
        // These pointers borrow the strings of contexts[i], which stay alive and unchanged during
        // the call.
        std::vector<const char*> syntaxes;
        for (const std::string& syntax : contexts[i].transferSyntaxes)
        {
          syntaxes.push_back(syntax.c_str());
        }
        condition = ASC_addPresentationContext(
          parameters, static_cast<T_ASC_PresentationContextID>(2 * i + 1),
          contexts[i].abstractSyntax.c_str(), syntaxes.data(), static_cast<int>(syntaxes.size()));
      }
      if (condition.bad())
      {
        // No association holds the parameters yet, so they must be freed here before throwing.
        ASC_destroyAssociationParameters(&parameters);
        Throw(description_, std::string("cannot prepare the association: ") + condition.text());
      }

      condition = ASC_requestAssociation(network_.Get(), parameters, &association_.Get(), nullptr,
                                         nullptr, DUL_NOBLOCK, timeout_);
      if (association_.Get() == nullptr)
      {
        // DCMTK keeps the parameters only once it has an association to hold them.
        ASC_destroyAssociationParameters(&parameters);
      }
      // Tested before the general failure because a rejection carries its own result, source and
      // reason, read from the association's parameters. The printed text spans several lines,
      // which are joined to keep the message on one.
      if (condition == DUL_ASSOCIATIONREJECTED)
      {
        T_ASC_RejectParameters rejection;
        ASC_getRejectParameters(association_.Get()->params, &rejection);
        OFString text;
        std::string reason = ASC_printRejectParameters(text, &rejection);
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        Throw(description_, "association rejected (" + reason + ")");
      }
      if (condition.bad())
      {
        Throw(description_, std::string("no association: ") + condition.text());
      }
      // Set before the check below so that Fail really aborts: when a constructor throws, the
      // destructor of this object does not run, and nothing else here would end the accepted
      // association.
      open_ = true;

      if (ASC_countAcceptedPresentationContexts(association_.Get()->params) == 0)
      {
        Fail("the modality accepted none of the proposed presentation contexts");
      }
    }

    ScuAssociation::~ScuAssociation()
    {
      if (open_)
      {
        Release();
      }
    }

    // Goes through the contexts in order, refused ones included, hence the check of resultReason,
    // and returns the first match. Since valid IDs are odd, 0 can stand for "none".
    T_ASC_PresentationContextID ScuAssociation::FindContext(const std::string& abstractSyntax,
                                                            const std::string& transferSyntax) const
    {
      T_ASC_Parameters* parameters = association_.Get()->params;
      const int count = ASC_countPresentationContexts(parameters);
      for (int i = 0; i < count; i++)
      {
        T_ASC_PresentationContext context;
        if (ASC_getPresentationContext(parameters, i, &context).good() &&
            context.resultReason == ASC_P_ACCEPTANCE && abstractSyntax == context.abstractSyntax &&
            (transferSyntax.empty() || transferSyntax == context.acceptedTransferSyntax))
        {
          return context.presentationContextID;
        }
      }
      return 0;
    }

    // Gives an empty string when the ID does not belong to an accepted context.
    std::string ScuAssociation::GetTransferSyntax(T_ASC_PresentationContextID id) const
    {
      T_ASC_PresentationContext context;
      if (ASC_findAcceptedPresentationContext(association_.Get()->params, id, &context).good())
      {
        return context.acceptedTransferSyntax;
      }
      return "";
    }

    void ScuAssociation::Fail(const std::string& why)
    {
      if (open_)
      {
        // Cleared first, so that the destructor, which may run while the exception unwinds, does
        // not try to release an aborted association.
        open_ = false;
        ASC_abortAssociation(association_.Get());
      }
      Throw(description_, why);
    }

    // Does not report a failed release but falls back to an abort, which lets the destructor call
    // it. A second call, or one after Fail, does nothing.
    void ScuAssociation::Release()
    {
      if (open_)
      {
        open_ = false;
        if (ASC_releaseAssociation(association_.Get()).bad())
        {
          ASC_abortAssociation(association_.Get());
        }
      }
    }
  }
}
