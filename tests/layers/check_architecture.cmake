# doc/ARCHITECTURE.md holds two lists between HTML comments:
#   <!-- links --> ... <!-- /links -->  lines "target -> linked targets",
#     which must be the build's graph (GRAPH, written at configure time);
#   <!-- pure --> ... <!-- /pure -->   the source files that do no I/O,
#     which must include no header of the system's I/O nor of the file
#     services.
#   cmake -DROOT=<source root> -DGRAPH=<link_graph.txt> -P check_architecture.cmake
file(READ ${ROOT}/doc/ARCHITECTURE.md doc)
set(bad "")

function(section name out)
  string(FIND "${doc}" "<!-- ${name} -->" start)
  string(FIND "${doc}" "<!-- /${name} -->" end)
  if(start EQUAL -1 OR end EQUAL -1)
    message(FATAL_ERROR "doc/ARCHITECTURE.md has no <!-- ${name} --> section")
  endif()
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${doc}" ${start} ${length} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Both sides as sorted "target -> a b" lines.
section(links text)
string(REGEX MATCHALL "[a-z_]+ *->[a-z_ ]*" documented "${text}")
set(doc_lines "")
foreach(line IN LISTS documented)
  string(REGEX REPLACE " *-> *" " -> " line "${line}")
  string(REGEX REPLACE " +$" "" line "${line}")
  string(REGEX REPLACE "  +" " " line "${line}")
  list(APPEND doc_lines "${line}")
endforeach()
file(STRINGS ${GRAPH} built_lines)
set(built "")
foreach(line IN LISTS built_lines)
  string(REGEX REPLACE " +$" "" line "${line}")
  list(APPEND built "${line}")
endforeach()
list(SORT doc_lines)
list(SORT built)
if(NOT doc_lines STREQUAL built)
  list(JOIN built "\n" want)
  string(APPEND bad "the links differ from the build's; the build has:\n${want}\n")
endif()

section(pure text)
string(REGEX MATCHALL "`[a-z_]+/[a-z_]+\\.(cpp|h)`" files "${text}")
if(NOT files)
  string(APPEND bad "the pure section names no file\n")
endif()
set(io_headers unistd.h fcntl.h dirent.h poll.h termios.h fstream iostream "sys/[a-z]+\\.h"
    "platform/file_calls\\.h" "platform/dos_files\\.h" "platform/terminal_host\\.h")
# snprintf is no I/O; the calls that are are named.
set(io_calls "(^|[^a-z_])(fopen|fdopen|fread|fwrite|fprintf|printf|puts|fputs|fgets|getchar|popen|system)[ ]*\\(|std::(cout|cerr|cin)")
foreach(file IN LISTS files)
  string(REPLACE "`" "" file "${file}")
  if(NOT EXISTS ${ROOT}/${file})
    string(APPEND bad "${file}: named pure, but there is no such file\n")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    foreach(header IN LISTS io_headers)
      if(line MATCHES "[<\"]${header}[>\"]")
        string(APPEND bad "${file}: named pure, but ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  message(FATAL_ERROR "doc/ARCHITECTURE.md is not true to the code:\n${bad}")
endif()
