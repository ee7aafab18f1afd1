/*
 * Serves DICOM verification by offering its SOP class and answering on the presentation context
 * given by the caller.
 */
#include "Network/EchoCommandHandler.h"

namespace Morvane
{
  namespace DevHost
  {
    std::vector<std::string> EchoCommandHandler::GetAbstractSyntaxes() const
    {
      return {UID_VerificationSOPClass};
    }

    OFCondition EchoCommandHandler::Handle(const DicomCommandContext& context,
                                           T_DIMSE_Message& request)
    {
      // A failure to send is returned to the caller, not thrown.
      return DIMSE_sendEchoResponse(context.association, context.presentationContext,
                                    &request.msg.CEchoRQ, STATUS_Success, nullptr);
    }
  }
}
