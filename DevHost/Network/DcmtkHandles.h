#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

namespace Morvane
{
  namespace DevHost
  {
    // Owns a DCMTK network and drops it when destroyed.
    class DcmtkNetwork
    {
    public:
      DcmtkNetwork() : network_(nullptr) {}
      ~DcmtkNetwork()
      {
        if (network_ != nullptr)
          ASC_dropNetwork(&network_);
      }

      DcmtkNetwork(const DcmtkNetwork&) = delete;
      DcmtkNetwork& operator=(const DcmtkNetwork&) = delete;

      T_ASC_Network*& Get() { return network_; }

    private:
      T_ASC_Network* network_;
    };

    // Owns a DCMTK association (and the parameters it holds). Destroying it without a release
    // or an abort drops the connection; the owner releases or aborts first when it can.
    class DcmtkAssociation
    {
    public:
      DcmtkAssociation() : association_(nullptr) {}
      ~DcmtkAssociation()
      {
        if (association_ != nullptr)
        {
          ASC_dropAssociation(association_);
          ASC_destroyAssociation(&association_);
        }
      }

      DcmtkAssociation(const DcmtkAssociation&) = delete;
      DcmtkAssociation& operator=(const DcmtkAssociation&) = delete;

      T_ASC_Association*& Get() { return association_; }
      T_ASC_Association* Get() const { return association_; }

    private:
      T_ASC_Association* association_;
    };
  }
}
