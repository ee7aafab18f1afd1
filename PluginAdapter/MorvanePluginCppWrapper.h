// The object layer of namespace MorvanePlugins over the host's C plugin interface. Everything
// reaches the host through the context stored with SetGlobalContext.

#pragma once

#include "BodySize.h"
#include "ChunkedRequests.h"
#include "DicomInstance.h"
#include "FindMatcher.h"
#include "HostToolbox.h"
#include "HttpClient.h"
#include "HttpHelpers.h"
#include "JsonText.h"
#include "MemoryBuffer.h"
#include "MetricsTimer.h"
#include "MorvaneConfiguration.h"
#include "MorvaneImage.h"
#include "MorvaneJob.h"
#include "MorvanePeers.h"
#include "MorvaneString.h"
#include "PluginContext.h"
#include "RestAnswers.h"
#include "RestApi.h"
#include "StorageCommitment.h"
#include "VersionCheck.h"
#include "WebDavCollection.h"
