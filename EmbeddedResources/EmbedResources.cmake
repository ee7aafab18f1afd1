# lumora_embed_resources(TARGET name
#                        FILES NAME path [NAME path ...]
#                        DIRECTORIES NAME path [NAME path ...]
#                        [DEPENDS target-or-file ...])
#
# Creates the static library `name` (position-independent) holding the listed files and every file
# of the listed directories, with the accessors of Morvane::EmbeddedResources. Consumers link it
# and write #include <EmbeddedResources.h>. FileResourceId and DirectoryResourceId get one
# enumerator per NAME, numbered in the order given. Relative paths are taken from the calling
# folder. A binary links at most one such library (the accessors have the same names in each).
#
# The resources are re-generated when a listed file, or a file inside a listed directory, changes,
# including files added to or removed from a directory. When files are produced by another build
# step, name that step (its target, or better its output file) in DEPENDS so that it runs first.
# The generator rewrites its outputs only when their content changes, so an unchanged asset set
# recompiles nothing.
function(lumora_embed_resources)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET" "FILES;DIRECTORIES;DEPENDS")

  if(NOT ARG_TARGET)
    message(FATAL_ERROR "lumora_embed_resources: TARGET is required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lumora_embed_resources(${ARG_TARGET}): unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_property(enabled_languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "ASM" IN_LIST enabled_languages)
    message(FATAL_ERROR "lumora_embed_resources(${ARG_TARGET}): the ASM language must be enabled")
  endif()

  set(description_text "# Build description of ${ARG_TARGET}, written by lumora_embed_resources.\n")
  foreach(kind IN ITEMS FILES DIRECTORIES)
    list(LENGTH ARG_${kind} count)
    math(EXPR odd "${count} % 2")
    if(odd)
      message(FATAL_ERROR "lumora_embed_resources(${ARG_TARGET}): ${kind} expects NAME path pairs")
    endif()

    if(kind STREQUAL "FILES")
      set(keyword "file")
    else()
      set(keyword "directory")
    endif()

    while(ARG_${kind})
      list(POP_FRONT ARG_${kind} name path)
      if(path MATCHES "\n")
        message(FATAL_ERROR "lumora_embed_resources(${ARG_TARGET}): the path of ${name} contains a line break")
      endif()
      cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
                 OUTPUT_VARIABLE absolute_path)
      string(APPEND description_text "${keyword} ${name} ${absolute_path}\n")
    endwhile()
  endforeach()

  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.embedded")
  set(description "${output_dir}/BuildDescription.txt")
  set(stamp "${output_dir}/EmbeddedResources.stamp")
  set(depfile "${output_dir}/EmbeddedResources.d")
  set(header "${output_dir}/include/EmbeddedResources.h")
  set(generated_sources "${output_dir}/EmbeddedResources.cpp" "${output_dir}/EmbeddedResources.s")

  # Rewritten only when it changes, so that re-running CMake does not re-embed.
  file(WRITE "${description}.new" "${description_text}")
  file(COPY_FILE "${description}.new" "${description}" ONLY_IF_DIFFERENT)
  file(REMOVE "${description}.new")

  string(MAKE_C_IDENTIFIER "lumora_resources_${ARG_TARGET}" symbol_prefix)

  if(CMAKE_GENERATOR MATCHES "Ninja")
    # Ninja keeps exactly the dependencies the generator reported on its last run.
    set(extra_outputs "")
    set(depfile_arguments --depfile "${depfile}")
    set(depfile_option DEPFILE "${depfile}")
  else()
    # The Makefile generators merge a dependency file into the previous one instead of replacing
    # it, so a file once removed from a directory (every web build renames its hashed files) would
    # stay a missing dependency for good. There the generator runs on every build instead: it takes
    # milliseconds and rewrites nothing that is unchanged, so nothing is recompiled.
    set(extra_outputs "${output_dir}/always-regenerate")
    set_source_files_properties("${extra_outputs}" PROPERTIES SYMBOLIC TRUE)
    set(depfile_arguments "")
    set(depfile_option "")
  endif()

  add_custom_command(
    OUTPUT "${stamp}" ${extra_outputs}
    BYPRODUCTS "${header}" ${generated_sources}
    COMMAND EmbeddedResourcesGenerator --symbol-prefix "${symbol_prefix}" ${depfile_arguments}
            --stamp "${stamp}" "${description}" "${output_dir}"
    DEPENDS EmbeddedResourcesGenerator "${description}" ${ARG_DEPENDS}
    ${depfile_option}
    COMMENT "Embedding the resources of ${ARG_TARGET}"
    VERBATIM)

  add_library(${ARG_TARGET} STATIC ${generated_sources} "${header}" "${stamp}")
  set_target_properties(${ARG_TARGET} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    # Nothing of the resources is part of a shared library's interface.
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${ARG_TARGET} PUBLIC "${output_dir}/include")
  target_link_libraries(${ARG_TARGET} PRIVATE MorvaneFramework)
endfunction()
