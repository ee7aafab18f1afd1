#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dimse.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // What the listener knows of the association a command arrived on.
    struct DicomCommandContext
    {
      T_ASC_Association* association;
      T_ASC_PresentationContextID presentationContext;
      std::string callingAet;
    };

    // Answers one kind of DIMSE request (C-ECHO, C-STORE, C-FIND, C-MOVE: a handler each). The listener accepts the handler's abstract syntaxes when it negotiates an
    // association and hands it every request whose command field it names. Handlers are
    // called from several association threads at once and must guard any state they share.
    class DicomCommandHandler
    {
    public:
      virtual ~DicomCommandHandler() {}

      virtual T_DIMSE_Command GetCommand() const = 0;

      // SOP class UIDs this handler serves.
      virtual std::vector<std::string> GetAbstractSyntaxes() const = 0;

      // Transfer syntaxes accepted for them, the preferred first; by default the three
      // uncompressed ones.
      virtual std::vector<std::string> GetTransferSyntaxes() const;

      // Sends the response (and reads any data set that follows the request). A bad condition
      // returned here ends the association with an abort.
      virtual OFCondition Handle(const DicomCommandContext& context, T_DIMSE_Message& request) = 0;
    };
  }
}
