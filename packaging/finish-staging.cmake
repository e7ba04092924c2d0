# Run by cpack after the install rules have filled its staging folder and
# before the package is made: adds what Debian asks of every package and a
# plain install does without.
#  - the copyright file and the changelog in /usr/share/doc/fullscr/;
#  - manual pages compressed with gzip -9n (no name or time stamp inside, so
#    the same sources give the same package);
#  - binaries stripped of their symbols and of the sections Debian drops.

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docDir "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# The package's version and the changelog's latest entry must agree.
file(STRINGS "${CPACK_FULLSCR_PACKAGING_DIR}/changelog" latestEntry LIMIT_COUNT 1)
if(NOT latestEntry MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\)")
  message(FATAL_ERROR "packaging/changelog: the first line is no changelog entry: ${latestEntry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR "packaging/changelog: the latest entry is for ${CMAKE_MATCH_1}, "
                      "the package is ${CPACK_PACKAGE_VERSION}: add an entry")
endif()

# Plain files are 0644 whatever the umask or the source's mode.
function(makeReadable file)
  file(CHMOD "${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

function(gzipInto source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
  makeReadable("${target}")
endfunction()

# (Not file(INSTALL): cpack runs this with DESTDIR set to the staging folder.)
file(MAKE_DIRECTORY "${docDir}")
file(COPY_FILE "${CPACK_FULLSCR_PACKAGING_DIR}/copyright" "${docDir}/copyright")
makeReadable("${docDir}/copyright")
gzipInto("${CPACK_FULLSCR_PACKAGING_DIR}/changelog" "${docDir}/changelog.gz")

file(GLOB manPages "${root}/${CPACK_FULLSCR_MAN_DIR}/man*/*.[1-9]")
foreach(page IN LISTS manPages)
  gzipInto("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# As Debian's own tools strip: debugging symbols and the .comment and .note
# sections go, the build id stays.
file(GLOB binaries "${root}/bin/*" "${root}/libexec/${CPACK_PACKAGE_NAME}/*")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${CPACK_FULLSCR_STRIP}" --remove-section=.comment --remove-section=.note
                          --strip-unneeded "${binary}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip ${binary}: ${failed}")
  endif()
endforeach()
