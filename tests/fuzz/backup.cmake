# The configuration backup reader's fuzz entry (fuzzbackup.cpp) behind the same drivers as the
# station messages: fuzz_backup_replay for CI, and with -DLOBRANA_FUZZ=ON the libFuzzer target
# fuzz_backup (run it on tests/fuzz/corpus-backup as fuzz_messages on its corpus).
add_library(lobrana_fuzzbackup STATIC fuzzbackup.cpp fuzzentry.h)
target_link_libraries(lobrana_fuzzbackup PUBLIC lobrana_policy lobrana_store)

add_executable(fuzz_backup_replay fuzz_replay.cpp)
target_link_libraries(fuzz_backup_replay PRIVATE lobrana_policy lobrana_fuzzbackup)
add_test(NAME fuzz_backup_replay
  COMMAND fuzz_backup_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus-backup 5000)
set_tests_properties(fuzz_backup_replay PROPERTIES TIMEOUT 300)

if(LOBRANA_FUZZ)
  target_compile_options(lobrana_fuzzbackup PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                                    -fno-omit-frame-pointer)
  add_executable(fuzz_backup fuzz_libfuzzer.cpp)
  target_compile_options(fuzz_backup PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_backup PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_backup PRIVATE lobrana_policy lobrana_fuzzbackup)
endif()
