# Resources in the build: embedded in a table (Linux) or compiled by windres (Windows).
#
# The resource script (resources/tonebird.rc) is the one list of resources: each
# line "ID TYPE "file"" names a file beside the script. Windows compiles the
# script itself; everywhere else tonebird_add_resource_library reads the same
# lines and builds a static library holding the files' bytes in a table, which
# its findResource searches by type and id.
#
# The toolkit calls findResource but names no table: each program links the
# one it shows (the instrument its tonebird_resources, a test its own images).
# The table's objects go into the program itself, so it matters not where on
# the link line the program names it.

set(TONEBIRD_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)
set(TONEBIRD_EMBEDDED_LOOKUP ${CMAKE_CURRENT_LIST_DIR}/../editor/toolkit/embedded/embedded_resources.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/resource_script.cmake)

# tonebird_add_resource_library(NAME RC_FILE): an object library with the table
# of every resource listed in RC_FILE and its findResource. A listed file that
# is missing is left out of the table (its lookup finds nothing) with a warning.
function(tonebird_add_resource_library name rc_file)
  get_filename_component(rc_file ${rc_file} ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${rc_file})
  tonebird_read_resource_script(${rc_file} entries)
  set(inputs)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 2 path)
    if(EXISTS ${path})
      list(APPEND inputs ${path})
    else()
      message(WARNING "${rc_file}: ${path} is missing and is not embedded")
    endif()
  endforeach()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_table.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DRC_FILE=${rc_file} -DOUTPUT=${output} -P ${TONEBIRD_EMBED_SCRIPT}
    DEPENDS ${rc_file} ${inputs} ${TONEBIRD_EMBED_SCRIPT}
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/resource_script.cmake
    COMMENT "Embedding the resources of ${rc_file}"
    VERBATIM)
  add_library(${name} OBJECT ${output} ${TONEBIRD_EMBEDDED_LOOKUP})
  target_include_directories(${name} PRIVATE
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../editor/toolkit
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../editor/toolkit/embedded)
endfunction()

# tonebird_add_windows_resource_library(NAME RC_FILE): the resources of RC_FILE
# compiled by windres, for the Win32 binding's findResource to find in the
# module. The compiled script is an object file that every DLL or program
# linking NAME, directly or through other libraries, links as an object: kept
# in a static library it would never be pulled in, since no code refers to it.
function(tonebird_add_windows_resource_library name rc_file)
  get_filename_component(rc_file ${rc_file} ABSOLUTE)
  get_filename_component(rc_dir ${rc_file} DIRECTORY)
  tonebird_read_resource_script(${rc_file} entries)
  set(inputs)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 2 path)
    list(APPEND inputs ${path})
  endforeach()
  add_library(${name}_script OBJECT ${rc_file})
  # windres looks for the files the script names in its include folders.
  target_include_directories(${name}_script PRIVATE ${rc_dir})
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS "${inputs}")

  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE $<TARGET_OBJECTS:${name}_script>)
  add_dependencies(${name} ${name}_script)
endfunction()
