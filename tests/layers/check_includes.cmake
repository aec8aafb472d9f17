# Every include of the system's own headers names its folder ("tui/menu.h"),
# so that a library's include path alone decides which layers it reaches.
# A bare name or a climb ("menu.h", "../shell/addrman.h") is found beside
# the including file, whatever the include path says.
#   cmake -DROOT=<source root> -P check_includes.cmake
set(folders platform tui store guard dialogs browse help shell gfx intro cli)
set(bad "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*\"[a-z_]+/[^\"]+\"" OR line MATCHES "\\.\\.")
        string(APPEND bad "  ${file}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes that do not name their folder:\n${bad}")
endif()
