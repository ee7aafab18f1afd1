// EmbeddedResourcesGenerator: turns a build description (named files and named directories) into
// the sources of the embedded-resources accessor:
//   OUTPUT/include/EmbeddedResources.h   identifiers and accessors
//   OUTPUT/EmbeddedResources.cpp         lookup tables and accessors
//   OUTPUT/EmbeddedResources.s           the bytes, pulled in with .incbin
// Each of these is rewritten only when its content changes. --depfile writes a dependency file
// whose target is the --stamp file (touched on every successful run) or, without a stamp, the header.

#include "BuildDescription.h"
#include "OutputFile.h"
#include "Renderers.h"
#include "ResourceSet.h"
#include "Symbols.h"

#include <iostream>
#include <stdexcept>
#include <string>

namespace
{
  const char kUsage[] =
    "usage: EmbeddedResourcesGenerator [--symbol-prefix PREFIX] [--depfile PATH] [--stamp PATH]\n"
    "                                  DESCRIPTION OUTPUT_DIRECTORY\n";

  struct Options
  {
    std::string symbolPrefix = "lumora_resource";
    std::filesystem::path depfile;
    std::filesystem::path stamp;
    std::filesystem::path description;
    std::filesystem::path outputDirectory;
  };

  Options ParseOptions(int argc, char* argv[])
  {
    Options options;
    std::vector<std::string> positional;

    for (int i = 1; i < argc; i++)
    {
      const std::string argument = argv[i];
      const bool hasValue = (i + 1 < argc);

      if (argument == "--symbol-prefix" && hasValue)
      {
        options.symbolPrefix = argv[++i];
      }
      else if (argument == "--depfile" && hasValue)
      {
        options.depfile = argv[++i];
      }
      else if (argument == "--stamp" && hasValue)
      {
        options.stamp = argv[++i];
      }
      else if (argument.size() > 1 && argument[0] == '-')
      {
        throw std::invalid_argument("unknown or incomplete option " + argument);
      }
      else
      {
        positional.push_back(argument);
      }
    }

    if (positional.size() != 2)
    {
      throw std::invalid_argument("expected a description and an output directory");
    }

    if (!EmbeddedResourcesGenerator::IsCIdentifier(options.symbolPrefix))
    {
      throw std::invalid_argument("the symbol prefix must be a C identifier: " +
                                  options.symbolPrefix);
    }

    options.description = positional[0];
    options.outputDirectory = positional[1];
    return options;
  }
}

int main(int argc, char* argv[])
{
  using namespace EmbeddedResourcesGenerator;

  Options options;
  try
  {
    options = ParseOptions(argc, argv);
  }
  catch (const std::invalid_argument& e)
  {
    std::cerr << "EmbeddedResourcesGenerator: " << e.what() << "\n" << kUsage;
    return 2;
  }

  try
  {
    const ResourceSet resources = ScanResources(ReadBuildDescription(options.description));

    const std::filesystem::path header =
      options.outputDirectory / "include" / "EmbeddedResources.h";
    WriteIfChanged(header, RenderHeader(resources));
    WriteIfChanged(options.outputDirectory / "EmbeddedResources.cpp",
                   RenderAccessors(resources, options.symbolPrefix));
    WriteIfChanged(options.outputDirectory / "EmbeddedResources.s",
                   RenderAssembly(resources, options.symbolPrefix));

    if (!options.depfile.empty())
    {
      WriteAlways(options.depfile,
                  RenderDepfile(resources, options.stamp.empty() ? header : options.stamp));
    }

    if (!options.stamp.empty())
    {
      WriteAlways(options.stamp, "");
    }

    return 0;
  }
  catch (const std::exception& e)
  {
    std::cerr << "EmbeddedResourcesGenerator: error: " << e.what() << "\n";
    return 1;
  }
}
