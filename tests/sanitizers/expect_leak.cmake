# Runs PROBE under the options and suppressions in SANITIZERS (those
# scripts/test --sanitize uses) and fails unless LeakSanitizer reported the
# block our own code lost under a call from JavaScript.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "ASAN_OPTIONS=detect_leaks=1"
                        "LSAN_OPTIONS=suppressions=${SANITIZERS}/lsan.supp:print_suppressions=0" ${PROBE}
                RESULT_VARIABLE status ERROR_VARIABLE report OUTPUT_QUIET)
string(FIND "${report}" "Direct leak of 4242 byte(s)" reported)
string(FIND "${report}" "leak_in_our_code" ours)
if(status EQUAL 0 OR reported EQUAL -1 OR ours EQUAL -1)
  message(FATAL_ERROR "the leak in our own code was not reported (status ${status}):\n${report}")
endif()
