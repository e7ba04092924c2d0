# Holds the layers of src/: each folder includes only from its own and the
# ones below it. Run with -DSOURCE_DIR=<src> -DSTAMP=<file>; fails the build,
# naming the include, where one points up or sideways.
#
#   main (fullscr.cpp)    launcher (its own program)
#     shell                 |
#     display               |
#     images                |
#     scene                 |
#     base  <---------------+
set(layers base scene images display shell)
set(below_base "")
set(below_scene base)
set(below_images base scene)
set(below_display base scene images)
set(below_shell base scene images display)
set(below_launcher base)
set(below_main base scene images display shell)

set(failures "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(source ${sources})
  get_filename_component(folder ${source} DIRECTORY)
  if(folder STREQUAL "")
    set(folder main)
  endif()
  set(allowed ${folder} ${below_${folder}})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    get_filename_component(target_folder ${included} DIRECTORY)
    list(FIND allowed "${target_folder}" found)
    if(found EQUAL -1)
      list(APPEND failures "src/${source} includes ${included}, outside its layer and those below it")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "An include points up the layers:\n  ${text}")
endif()
file(TOUCH ${STAMP})
