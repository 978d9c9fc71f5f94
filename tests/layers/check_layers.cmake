# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the two rules that keep the tree a map of the layers:
# - every source file under src/ is built into the library of its folder
#   (the deepest library folder that holds it; a program owns only the
#   main.cpp at the top of its group), so a path always tells the layer;
# - every include between the libraries follows their link lines: a source
#   file includes headers of its own library and of the libraries it links
#   (directly or through another), never of one above it or beside it. A link
#   error catches a call that goes up; this catches the include alone, such
#   as a type or an inline function taken from a higher layer, or one page's
#   header in another page.
#
#   cmake -DMAP=<build>/layer_map.cmake -P check_layers.cmake
#
# MAP (written by src/CMakeLists.txt) sets SOURCE_ROOT (src/, against which
# includes and folders are resolved), LAYER_LIBS, and for each <lib>:
# LINKS_<lib> (the libraries among LAYER_LIBS that it links), FILES_<lib>
# (its sources, absolute), FOLDER_<lib> (relative to SOURCE_ROOT) and
# SCOPE_<lib> (TREE: all under the folder; TOP: only files directly in it).
cmake_minimum_required(VERSION 3.25)
include(${MAP})

# Which library owns each header, by its include name ("common/Numeric.h").
foreach(lib IN LISTS LAYER_LIBS)
  foreach(file IN LISTS FILES_${lib})
    file(RELATIVE_PATH name ${SOURCE_ROOT} ${file})
    set("OWNER_${name}" ${lib})
  endforeach()
endforeach()

# What each library may include: itself and all it links, transitively.
foreach(lib IN LISTS LAYER_LIBS)
  set(allowed ${lib})
  set(todo ${LINKS_${lib}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST allowed)
      list(APPEND allowed ${next})
      list(APPEND todo ${LINKS_${next}})
    endif()
  endwhile()
  set(ALLOWED_${lib} ${allowed})
endforeach()

set(faults 0)

# Whose folder each file under src/ is in.
file(GLOB_RECURSE tree LIST_DIRECTORIES false RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/*.cpp ${SOURCE_ROOT}/*.h)
foreach(name IN LISTS tree)
  get_filename_component(dir "${name}" DIRECTORY)
  set(expected "")
  set(best -1)
  foreach(lib IN LISTS LAYER_LIBS)
    set(folder "${FOLDER_${lib}}")
    set(match FALSE)
    if(dir STREQUAL folder)
      set(match TRUE)
    elseif(SCOPE_${lib} STREQUAL "TREE")
      string(FIND "${dir}/" "${folder}/" at)
      if(at EQUAL 0)
        set(match TRUE)
      endif()
    endif()
    string(LENGTH "${folder}" length)
    if(match AND length GREATER best)
      set(expected ${lib})
      set(best ${length})
    endif()
  endforeach()
  if(NOT expected)
    message("${name} is in no library's folder")
    math(EXPR faults "${faults} + 1")
  elseif(NOT "${SOURCE_ROOT}/${name}" IN_LIST FILES_${expected})
    message("${name} is in the folder of ${expected}, which does not build it")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

foreach(lib IN LISTS LAYER_LIBS)
  foreach(file IN LISTS FILES_${lib})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
      set(owner "${OWNER_${name}}")
      if(owner AND NOT owner IN_LIST ALLOWED_${lib})
        file(RELATIVE_PATH shown ${SOURCE_ROOT} ${file})
        message("${shown} (${lib}) includes ${name} (${owner}), which ${lib} does not build on")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) in the layers: see above")
endif()
list(LENGTH LAYER_LIBS count)
message("Files and includes follow the layers of ${count} libraries")
