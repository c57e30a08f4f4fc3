# Fails when a file of engine/FORMAT/ includes, directly or through other
# headers, a header of engine/OTHER/: the compiler (COMPILER) lists what each
# file reaches, as it would build it from SOURCE_DIR.
file(GLOB files ${SOURCE_DIR}/engine/${FORMAT}/*.h ${SOURCE_DIR}/engine/${FORMAT}/*.cpp)
if(NOT files)
  message(FATAL_ERROR "no files in engine/${FORMAT}/")
endif()
foreach(file ${files})
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -x c++ -MM -I${SOURCE_DIR}
            -I${SOURCE_DIR}/engine/include -I${SOURCE_DIR}/whole_file/include ${file}
    OUTPUT_VARIABLE reached
    ERROR_VARIABLE error
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list what ${file} includes: ${error}")
  endif()
  if(reached MATCHES "engine/${OTHER}/[^ \n\\]*")
    message(FATAL_ERROR "${file} includes ${CMAKE_MATCH_0}")
  endif()
endforeach()
list(LENGTH files count)
message(STATUS "${count} files of engine/${FORMAT}/ include nothing of engine/${OTHER}/")
