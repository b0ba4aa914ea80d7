# Fails when a source folder includes a folder that is not below it, or when a core folder
# includes Qt. Given the layers' targets and their links (LINKS_FILE), it also fails when a layer
# has no target pagorin_<folder> or its target links a layer that is not below it.
# Run as: cmake -DSOURCE_DIR=<src> [-DLINKS_FILE=<file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# Each folder, bottom up, with the folders right below it; a folder may include those and all
# that lies below them. view and lists know nothing of each other, nor catalogue and history.
set(layers unrar platform reading catalogue history retrieval ui_base view lists app)
set(below_unrar "")
set(below_platform "")
set(below_reading "")
set(below_catalogue platform)
set(below_history platform)
set(below_retrieval catalogue unrar)  # the UnRAR API's declarations; libunrar.so loads at run time
set(below_ui_base platform)
set(below_view ui_base retrieval)
set(below_lists ui_base catalogue history)
set(below_app view lists)
# The folders that must not include Qt.
set(core_folders reading catalogue retrieval history)

set(faults "")
set(seen "")
foreach(layer ${layers})
  set(reach_${layer} "")
  foreach(lower ${below_${layer}})
    if(NOT lower IN_LIST seen)
      message(FATAL_ERROR "check_layers.cmake: ${layer} lies on ${lower}, which does not come before it")
    endif()
    list(APPEND reach_${layer} ${lower} ${reach_${lower}})
  endforeach()
  list(REMOVE_DUPLICATES reach_${layer})
  list(APPEND seen ${layer})
endforeach()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(file ${files})
  string(REGEX MATCH "^[^/]+" folder ${file})
  if(NOT folder IN_LIST layers)
    string(APPEND faults "\n  ${file}: the folder ${folder} has no layer in tests/layers/check_layers.cmake")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/")
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL folder OR NOT target IN_LIST layers)
        continue()  # its own folder, or a header of a library
      endif()
      if(NOT target IN_LIST reach_${folder})
        string(APPEND faults "\n  ${file}: ${folder} includes ${target}, which is not below it: ${line}")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<Q" AND folder IN_LIST core_folders)
      string(APPEND faults "\n  ${file}: the core includes Qt: ${line}")
    endif()
  endforeach()
endforeach()

if(LINKS_FILE)
  # It sets layer_targets, the folders with a target pagorin_<folder>, and links_<folder>.
  set(layer_targets "")
  include(${LINKS_FILE})
  foreach(layer ${layers})
    if(layer STREQUAL "unrar")
      continue()  # libunrar.so, its own target
    endif()
    if(NOT layer IN_LIST layer_targets)
      string(APPEND faults "\n  ${layer} has no target pagorin_${layer}")
      continue()
    endif()
    foreach(link ${links_${layer}})
      if(link MATCHES "^pagorin_(.+)$" AND CMAKE_MATCH_1 IN_LIST layers
         AND NOT CMAKE_MATCH_1 IN_LIST reach_${layer})
        string(APPEND faults "\n  pagorin_${layer} links ${link}, which is not below it")
      endif()
    endforeach()
  endforeach()
endif()

if(faults)
  message(FATAL_ERROR "Layers that run the wrong way:${faults}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include and link runs down")
