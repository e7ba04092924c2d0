# Paints the images afresh and compares them with the shipped ones.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${MAKEART}" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makeart failed: ${status}")
endif()
foreach(name BUBDRIV.EBF clouder.bmp SEEGRASS.BMP)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${name}" "${SOURCE}/${name}"
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "img/${name} differs from what tools/makeart.cpp paints; run: build/makeart img")
  endif()
endforeach()
