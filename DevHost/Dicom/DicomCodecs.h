#pragma once

namespace Morvane
{
  namespace DevHost
  {
    // Registers the decoders DCMTK ships (JPEG baseline/extended/lossless, JPEG-LS, RLE) once
    // per process. Safe to call from any thread, as often as wanted.
    void EnsureDicomCodecsRegistered();
  }
}
