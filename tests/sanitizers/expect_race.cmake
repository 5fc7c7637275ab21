# Runs PROBE with ARGUMENT under the options and suppressions in SANITIZERS
# (the files scripts/test --tsan uses) and fails unless ThreadSanitizer
# reported the race between the two writes of our own code.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TSAN_OPTIONS=include=${SANITIZERS}/tsan.options:suppressions=${SANITIZERS}/tsan.supp"
                        ${PROBE} ${ARGUMENT}
                RESULT_VARIABLE status ERROR_VARIABLE report OUTPUT_QUIET)
string(FIND "${report}" "WARNING: ThreadSanitizer: data race" warned)
string(FIND "${report}" "write_from_thread" first)
string(FIND "${report}" "write_after_the_thread" second)
if(status EQUAL 0 OR warned EQUAL -1 OR first EQUAL -1 OR second EQUAL -1)
  message(FATAL_ERROR "the race in our own code was not reported (status ${status}):\n${report}")
endif()
