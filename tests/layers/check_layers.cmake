# Checks that every include between the program's libraries follows their
# link lines: a source file includes headers of its own library and of the
# libraries it links (directly or through another), never of one above it.
# A link error catches a call that goes up; this catches the include alone,
# such as a type or an inline function taken from a higher layer.
#
#   cmake -DMAP=<build>/layer_map.cmake -P check_layers.cmake
#
# MAP (written by tests/CMakeLists.txt) sets LAYER_LIBS, LINKS_<lib> (the
# libraries among LAYER_LIBS that <lib> links) and FILES_<lib> (its sources,
# absolute), and SOURCE_ROOT (src/), against which includes are resolved.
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
  message(FATAL_ERROR "${faults} include(s) of a library the including one does not build on")
endif()
list(LENGTH LAYER_LIBS count)
message("Includes follow the layers of ${count} libraries")
