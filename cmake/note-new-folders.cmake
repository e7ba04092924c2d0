# Run by the install before it puts anything in place: of the folders listed
# in FULLSCR_INSTALL_FOLDERS (relative to the prefix), notes each one, and
# each folder above it, that does not exist yet, so that uninstall.cmake can
# take away what the install made. The note stands beside the install's
# manifest in the build folder (FULLSCR_BUILD_DIR) and is named as it is:
# install_folders.txt, or install_folders_<component>.txt for one component.
# Paths are noted without DESTDIR, as the manifest's are; a note already
# there (from an install not yet undone) is kept and added to.

if(CMAKE_INSTALL_COMPONENT)
  set(note "${FULLSCR_BUILD_DIR}/install_folders_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(note "${FULLSCR_BUILD_DIR}/install_folders.txt")
endif()

set(made)
if(EXISTS "${note}")
  file(STRINGS "${note}" made)
endif()
foreach(folder IN LISTS FULLSCR_INSTALL_FOLDERS)
  set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
  while(NOT EXISTS "$ENV{DESTDIR}${path}" AND NOT path STREQUAL "/")
    list(APPEND made "${path}")
    get_filename_component(path "${path}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(SORT made)
list(JOIN made "\n" lines)
file(WRITE "${note}" "${lines}\n")
