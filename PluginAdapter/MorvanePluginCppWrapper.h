// The object layer of namespace MorvanePlugins over the host's C plugin interface. Everything
// reaches the host through the context stored with SetGlobalContext.

#pragma once

#include "BodySize.h"
#include "HostToolbox.h"
#include "HttpHelpers.h"
#include "JsonText.h"
#include "MemoryBuffer.h"
#include "MorvaneConfiguration.h"
#include "MorvaneString.h"
#include "PluginContext.h"
#include "RestAnswers.h"
#include "RestApi.h"
#include "VersionCheck.h"
