# SPDX-License-Identifier: GPL-3.0-or-later
# The include check's own test: a small tree of three libraries, first as it
# should be, then with one fault at a time. The check must pass the first and
# fail each of the others, naming the fault.
#
#   cmake -DCHECK=<path of check_layers.cmake> -DWORK=<empty folder> -P selftest.cmake
cmake_minimum_required(VERSION 3.25)

set(root ${WORK}/src)

# low <- page_a, low <- page_b: two pages on one layer, neither on the other.
function(write_tree)
  file(REMOVE_RECURSE ${WORK})
  file(WRITE ${root}/low/Low.h "#pragma once\n")
  file(WRITE ${root}/low/deeper/Low2.h "#pragma once\n#include \"low/Low.h\"\n")
  file(WRITE ${root}/pages/a/A.h "#pragma once\n#include \"low/Low.h\"\n")
  file(WRITE ${root}/pages/a/A.cpp "#include \"pages/a/A.h\"\n")
  file(WRITE ${root}/pages/b/B.h "#pragma once\n#include \"low/deeper/Low2.h\"\n")
  file(WRITE ${root}/pages/main.cpp "#include \"pages/a/A.h\"\n#include \"pages/b/B.h\"\n")
endfunction()

# The map as the build writes it; EXTRA is appended to page_b's files.
function(write_map extra)
  file(WRITE ${WORK}/map.cmake "
set(SOURCE_ROOT \"${root}\")
set(LAYER_LIBS low page_a page_b program)
set(LINKS_low )
set(FILES_low \"${root}/low/Low.h;${root}/low/deeper/Low2.h\")
set(FOLDER_low \"low\")
set(SCOPE_low TREE)
set(LINKS_page_a low)
set(FILES_page_a \"${root}/pages/a/A.h;${root}/pages/a/A.cpp\")
set(FOLDER_page_a \"pages/a\")
set(SCOPE_page_a TREE)
set(LINKS_page_b low)
set(FILES_page_b \"${root}/pages/b/B.h${extra}\")
set(FOLDER_page_b \"pages/b\")
set(SCOPE_page_b TREE)
set(LINKS_program page_a page_b)
set(FILES_program \"${root}/pages/main.cpp\")
set(FOLDER_program \"pages\")
set(SCOPE_program TOP)
")
endfunction()

# Runs the check; EXPECT is PASS or the text the failure must show.
function(expect what expect)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMAP=${WORK}/map.cmake -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "PASS")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${what}: the check failed a sound tree:\n${out}${err}")
    endif()
  else()
    if(result EQUAL 0)
      message(FATAL_ERROR "${what}: the check passed a tree with a fault")
    endif()
    string(FIND "${out}${err}" "${expect}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: the check failed without naming the fault (\"${expect}\"):\n${out}${err}")
    endif()
  endif()
  message("${what}: as expected")
endfunction()

write_tree()
write_map("")
expect("a sound tree" PASS)

# One page includes the other's header.
write_tree()
file(WRITE ${root}/pages/a/A.cpp "#include \"pages/a/A.h\"\n#include \"pages/b/B.h\"\n")
write_map("")
expect("a page including another" "pages/a/A.cpp (page_a) includes pages/b/B.h (page_b)")

# The lowest layer includes one above it.
write_tree()
file(WRITE ${root}/low/Low.h "#pragma once\n#include \"pages/a/A.h\"\n")
write_map("")
expect("a lower layer including a higher one" "low/Low.h (low) includes pages/a/A.h (page_a)")

# A file in a page's folder that its library does not build.
write_tree()
file(WRITE ${root}/pages/b/Stray.cpp "#include \"pages/b/B.h\"\n")
write_map("")
expect("a file its folder's library does not build" "pages/b/Stray.cpp is in the folder of page_b")

# A file in a group folder that no library owns.
write_tree()
file(WRITE ${root}/pages/Loose.h "#pragma once\n")
write_map("")
expect("a file beside a program's main" "pages/Loose.h is in the folder of program")

# A file outside every library's folder.
write_tree()
file(WRITE ${root}/elsewhere/Lost.h "#pragma once\n")
write_map("")
expect("a file in no library's folder" "elsewhere/Lost.h is in no library's folder")

# A new file that its folder's library builds, as the glob does.
write_tree()
file(WRITE ${root}/pages/b/Stray.cpp "\n")
write_map(";${root}/pages/b/Stray.cpp")
expect("a new file built by its folder's library" PASS)
