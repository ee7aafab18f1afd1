#pragma once

#include "Archive/Archive.h"
#include "Network/DicomCommandHandler.h"
#include "Network/RemoteModality.h"

#include <functional>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The listener's services over the archive. Each is called from several association
    // threads at once; the archive serializes what it must.

    // C-STORE of every storage SOP class, in the uncompressed and the usual compressed transfer
    // syntaxes (a compressed instance is stored as it came): into the archive through the same
    // path as POST /instances. A data set that is not an instance the archive can keep answers
    // 0xa900, a failure of the archive 0xa700; an instance already stored is a success.
    class StoreCommandHandler : public DicomCommandHandler
    {
    public:
      explicit StoreCommandHandler(Archive& archive) : archive_(archive) {}
      T_DIMSE_Command GetCommand() const override { return DIMSE_C_STORE_RQ; }
      std::vector<std::string> GetAbstractSyntaxes() const override;
      std::vector<std::string> GetTransferSyntaxes() const override;
      OFCondition Handle(const DicomCommandContext& context, T_DIMSE_Message& request) override;

    private:
      Archive& archive_;
    };

    // C-FIND in the patient-root and study-root models, answered from the archive's index
    // (see AnswerArchiveQuery); RetrieveAETitle is the host's own title.
    class FindCommandHandler : public DicomCommandHandler
    {
    public:
      FindCommandHandler(Archive& archive, const std::string& ownAet) :
        archive_(archive),
        ownAet_(ownAet)
      {
      }
      T_DIMSE_Command GetCommand() const override { return DIMSE_C_FIND_RQ; }
      std::vector<std::string> GetAbstractSyntaxes() const override;
      OFCondition Handle(const DicomCommandContext& context, T_DIMSE_Message& request) override;

    private:
      Archive& archive_;
      std::string ownAet_;
    };

    // Finds the modality of "DicomModalities" whose title is the text; false when none is.
    typedef std::function<bool(RemoteModality& target, const std::string& aet)> ModalityByAet;

    // C-MOVE in the patient-root and study-root models: the instances the identifier names are
    // sent, over one association from the host's own title, to the modality whose title is
    // the move destination, with a pending response after each. An unknown destination is
    // refused with 0xa801, a destination that cannot be reached with 0xa702; failed
    // sub-operations end with 0xb000 and their SOP instance UIDs.
    class MoveCommandHandler : public DicomCommandHandler
    {
    public:
      MoveCommandHandler(Archive& archive, const std::string& ownAet, unsigned int timeoutSeconds,
                         const ModalityByAet& destinations) :
        archive_(archive),
        ownAet_(ownAet),
        timeoutSeconds_(timeoutSeconds),
        destinations_(destinations)
      {
      }
      T_DIMSE_Command GetCommand() const override { return DIMSE_C_MOVE_RQ; }
      std::vector<std::string> GetAbstractSyntaxes() const override;
      OFCondition Handle(const DicomCommandContext& context, T_DIMSE_Message& request) override;

    private:
      Archive& archive_;
      std::string ownAet_;
      unsigned int timeoutSeconds_;
      ModalityByAet destinations_;
    };
  }
}
