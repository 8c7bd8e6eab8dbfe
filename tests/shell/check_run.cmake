# scripts/run, the first command of the README, builds what the program needs and nothing else:
# never every test and benchmark before the program starts. Run with a stand-in for cmake on the
# PATH that only writes down how it was called.
set(fake ${WORK}/fake-bin)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${fake})
file(WRITE ${fake}/cmake "#!/bin/sh\necho \"$*\" >> ${WORK}/calls\n")
file(CHMOD ${fake}/cmake PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND env PATH=${fake}:$ENV{PATH} CMMS_SKIP_DEPS=1 bash ${SOURCE}/scripts/run --version
                OUTPUT_QUIET ERROR_QUIET)
file(STRINGS ${WORK}/calls calls)
set(builds 0)
foreach(call IN LISTS calls)
  if(call MATCHES "--build")
    math(EXPR builds "${builds} + 1")
    if(NOT call MATCHES "--target cmms( |$)")
      message(FATAL_ERROR "scripts/run builds more than the program: cmake ${call}")
    endif()
  endif()
endforeach()
if(builds EQUAL 0)
  message(FATAL_ERROR "scripts/run built nothing: ${calls}")
endif()
message(STATUS "scripts/run builds the program alone: ${calls}")
