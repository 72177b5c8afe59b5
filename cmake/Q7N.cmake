# Project-wide build rules: warnings, sanitizers, one static library per directory and
# one test program per library.

# Warnings for every target of ours. -Wold-style-cast holds everywhere, also in the code that mirrors
# the old toolbox: its casts are written as C++ casts, so no directory needs an exception.
set(Q7N_WARNINGS -Wall -Wextra -Wshadow -Wmissing-declarations -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Wundef -Wold-style-cast)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports overlapping copies inside std::string at -O2 and above that cannot happen.
    list(APPEND Q7N_WARNINGS -Wno-restrict)
endif()
if(Q7N_WERROR)
    list(APPEND Q7N_WARNINGS -Werror)
endif()

# Same results on every machine: generic x86-64 code, no fused multiply-add contraction.
add_compile_options(-ffp-contract=off)

if(Q7N_SANITIZE)
    # GCC's flow analysis under the sanitizers reports uninitialised reads inside the standard
    # library (std::regex, std::function) that do not exist; the sanitizers check real reads.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
    # Four checks of UndefinedBehaviorSanitizer cost a fifth of a library's compile and find little
    # that the rest does not: null pointers (a null dereference still stops with AddressSanitizer's
    # report), alignment (the records are read by memcpy), the dynamic type and the object size
    # (AddressSanitizer checks the accesses themselves). Every other check stays on everywhere.
    # Use-after-scope is left out too: its instrumentation of every local whose address is taken
    # cost a tenth of a batch's compile for faults that the stack's red zones and the heap checks
    # mostly find as well.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,alignment,vptr,object-size
                        -fno-sanitize-address-use-after-scope -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(Q7N_TSAN)
    # A build of its own (build-tsan): the worker pool's tests under ThreadSanitizer.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The shape of the build, chosen by measurement so that a cold build grows slowly with the code:
# the sources of each library and test program are compiled in batches (a unity build: the headers
# of the standard library, OpenCV, Qt and GoogleTest are read once per batch instead of once per
# file), and lld links the sanitized programs.
option(Q7N_UNITY "Compile the sources of each library and test program in batches (unity build)" ON)
set(Q7N_UNITY_BATCH 8 CACHE STRING "Sources per batch of the unity build")
# A test program's batches are larger: its files instantiate the same GoogleTest and standard
# templates over and over, and the sanitizers instrument each instantiation once per batch, so that
# four batches of eight compiled as one took a quarter less time than apart.
set(Q7N_TEST_UNITY_BATCH 32 CACHE STRING "Sources per batch of a test program's unity build")

# GCC collects its garbage first at 128 MB of heap, and the batches of the sanitized build grow
# past that many times over: with the first collection at 512 MB a cold build on two cores took 5 %
# less time, and the largest compile's peak grew by 35 MB (a compile holds at most 512 MB before
# its first collection).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:--param=ggc-min-heapsize=524288>)
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld Q7N_HAVE_LLD)
if(Q7N_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Test programs are compiled at -Og: with the sanitizers, -O1 compiled the large bodies that
# GoogleTest's macros expand to about 2.5 times slower, and running the tests is a small part of the
# time (-O0 compiles a little faster still but runs the randomised model tests many times slower).
# The libraries under test keep the build type's level.
set(Q7N_TEST_OPTIMIZE -Og CACHE STRING "Optimisation flag of the test programs")

# q7n_target_settings(<target> [TEST])
# The settings every library and test program (TEST) of the system shares; applied by
# q7n_add_library, so that a new directory gets them without repeating them.
function(q7n_target_settings target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE ${Q7N_WARNINGS})
    if(ARG_TEST)
        target_compile_options(${target} PRIVATE ${Q7N_TEST_OPTIMIZE})
    endif()
    if(Q7N_FUZZ)
        q7n_fuzz_coroutine_files(${target})
    endif()
    if(Q7N_UNITY)
        set(size ${Q7N_UNITY_BATCH})
        if(ARG_TEST)
            set(size ${Q7N_TEST_UNITY_BATCH})
        endif()
        # At the end of the directory, once its CMakeLists.txt has set any per-file properties.
        cmake_language(EVAL CODE "cmake_language(DEFER CALL q7n_unity_batches [[${target}]] ${size})")
    endif()
endfunction()

# In the fuzz build, clang 14 cannot place the coverage counters of a coroutine's split parts
# ("Cannot represent a difference across sections"): a source with coroutines of <target> is
# compiled alone, its comparisons still traced for the fuzzer but without counters. No reader of
# outside bytes is a coroutine.
function(q7n_fuzz_coroutine_files target)
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
        get_filename_component(abs ${src} ABSOLUTE)
        if(NOT abs MATCHES "\\.cpp$" OR NOT EXISTS ${abs})
            continue()
        endif()
        file(STRINGS ${abs} coroutine REGEX "co_await|co_yield|co_return" LIMIT_COUNT 1)
        if(coroutine)
            set_property(SOURCE ${abs} APPEND PROPERTY COMPILE_OPTIONS
                         -fno-sanitize-coverage=inline-8bit-counters,pc-table)
        endif()
    endforeach()
endfunction()

# Replaces the C++ sources of <target> by batches of <size> files, each a file that
# includes them by their path from the repository root. (CMake's own unity build names them by
# absolute path, so that a clone in another folder would miss the compiler cache of this one.)
# A file with compile definitions or options of its own is compiled alone.
function(q7n_unity_batches target size)
    get_target_property(srcs ${target} SOURCES)
    set(keep "")
    set(batched "")
    foreach(src IN LISTS srcs)
        get_filename_component(abs ${src} ABSOLUTE)
        get_source_file_property(defs ${abs} COMPILE_DEFINITIONS)
        get_source_file_property(opts ${abs} COMPILE_OPTIONS)
        get_source_file_property(skip ${abs} SKIP_UNITY_BUILD_INCLUSION)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
        if(abs MATCHES "\\.cpp$" AND NOT rel MATCHES "^\\.\\./" AND NOT defs AND NOT opts AND NOT skip)
            list(APPEND batched ${rel})
        else()
            list(APPEND keep ${src})
        endif()
    endforeach()

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.batches)
    set(batches "")
    set(content "")
    set(count 0)
    list(LENGTH batched left)
    foreach(rel IN LISTS batched)
        string(APPEND content "#include \"${rel}\"\n")
        math(EXPR count "${count} + 1")
        math(EXPR left "${left} - 1")
        if(count EQUAL size OR left EQUAL 0)
            list(LENGTH batches k)
            # Written only when changed, so that a new configure rebuilds nothing.
            file(CONFIGURE OUTPUT ${dir}/batch_${k}.cpp CONTENT "${content}" @ONLY)
            list(APPEND batches ${dir}/batch_${k}.cpp)
            set(content "")
            set(count 0)
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${keep} ${batches})
endfunction()

set_property(GLOBAL PROPERTY Q7N_EXPORTED_TARGETS "")

# q7n_add_library(<dir> [DEPENDS targets...] [TEST_DEPENDS targets...] [EXCLUDE folders...]
#                 [TEST_SHARDS n | TEST_CPU_SHARDS n])
# Builds every .cpp below <dir> (but not its tests/, nor the sub-folders named by EXCLUDE, which
# are libraries or programs of their own) into the static library q7n_<dir>, with the repository
# root as include path, and a test program q7n_<dir>_tests from every tests/*.cpp below <dir>
# outside the excluded folders.
function(q7n_add_library dir)
    cmake_parse_arguments(ARG "" "TEST_SHARDS;TEST_CPU_SHARDS" "DEPENDS;TEST_DEPENDS;EXCLUDE" ${ARGN})
    q7n_schedule_tests()
    string(REPLACE "/" "_" name "q7n_${dir}")
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(FILTER srcs EXCLUDE REGEX "/tests/")
    foreach(sub ${ARG_EXCLUDE})
        list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/${sub}/")
    endforeach()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:include/q7n>)
    q7n_target_settings(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    if(Q7N_SANITIZE)
        # A program outside the tree that links an instrumented library needs the runtimes too.
        target_link_options(${name} INTERFACE -fsanitize=address,undefined)
    endif()
    set_property(GLOBAL APPEND PROPERTY Q7N_EXPORTED_TARGETS ${name})

    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/tests/*.cpp
         ${PROJECT_SOURCE_DIR}/${dir}/*/tests/*.cpp)
    foreach(sub ${ARG_EXCLUDE})
        list(FILTER tsrcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/${sub}/")
    endforeach()
    if(tsrcs)
        add_executable(${name}_tests ${tsrcs})
        q7n_target_settings(${name}_tests TEST)
        target_link_libraries(${name}_tests PRIVATE ${name} q7n_testsupport ${ARG_TEST_DEPENDS}
                              GTest::gtest GTest::gmock GTest::gtest_main)
        # The program's per-user configuration folder is its own (tests/support/user_config_root.cpp);
        # compiled alone, so that the batches of the program's own files stay as they were.
        set(user_config ${PROJECT_SOURCE_DIR}/tests/support/user_config_root.cpp)
        set_source_files_properties(${user_config} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        target_sources(${name}_tests PRIVATE ${user_config})
        # One CTest test per test program: its cases run in one process (one process per case spent
        # most of the test time starting sanitized processes). A failing case shows by name in the
        # output ("[  FAILED  ] Suite.Case"), a sanitizer report after the "[ RUN      ]" line of its case.
        # A program whose cases mostly wait on real time (simulated devices on their own threads)
        # runs as TEST_SHARDS CTest tests, each taking every n-th case, so the waits overlap. A program
        # whose cases keep a core busy (rendering and judging whole boards) runs as TEST_CPU_SHARDS
        # tests that each take a core, so that no one of them nears the per-test time limit alone.
        if(ARG_TEST_SHARDS OR ARG_TEST_CPU_SHARDS)
            set(shards ${ARG_TEST_SHARDS}${ARG_TEST_CPU_SHARDS})
            if(ARG_TEST_SHARDS)
                set(waits ON)
            else()
                set(waits OFF)
            endif()
            math(EXPR last "${shards} - 1")
            foreach(i RANGE ${last})
                add_test(NAME ${name}_tests_${i} COMMAND ${name}_tests)
                set_tests_properties(${name}_tests_${i} PROPERTIES
                    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;Q7N_SOURCE_DIR=${PROJECT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
                    LABELS ${dir} Q7N_WAITS ${waits})
            endforeach()
        else()
            add_test(NAME ${name}_tests COMMAND ${name}_tests)
            set_tests_properties(${name}_tests PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=offscreen;Q7N_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${dir})
        endif()
    endif()

    # Every public header of the directory must be reachable from its umbrella header, which is named
    # after the directory's last component: platform/platform.h, checks/matching/matching.h.
    get_filename_component(leaf ${dir} NAME)
    add_test(NAME ${name}_umbrella
             COMMAND ${CMAKE_COMMAND} -DDIR=${PROJECT_SOURCE_DIR}/${dir} -DUMBRELLA=${leaf}.h -DPREFIX=${dir}
                     "-DEXCLUDE=${ARG_EXCLUDE}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckUmbrella.cmake)
endfunction()

function(q7n_export_targets)
    get_property(targets GLOBAL PROPERTY Q7N_EXPORTED_TARGETS)
    export(TARGETS ${targets} q7n_opencv NAMESPACE q7n:: FILE ${PROJECT_BINARY_DIR}/q7nTargets.cmake)
    file(WRITE ${PROJECT_BINARY_DIR}/q7nConfig.cmake
         "include(CMakeFindDependencyMacro)\n"
         "find_dependency(PkgConfig)\n"
         "find_dependency(Threads)\n"
         "find_dependency(ZLIB)\nfind_dependency(PNG)\nfind_dependency(JPEG)\nfind_dependency(TIFF)\nfind_dependency(GIF 5)\n"
         "find_dependency(SQLite3)\nfind_dependency(nlohmann_json 3)\nfind_dependency(OpenSSL COMPONENTS Crypto)\n"
         "find_dependency(Qt6 COMPONENTS Widgets PrintSupport)\n"
         "pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)\n"
         "pkg_check_modules(DMTX REQUIRED IMPORTED_TARGET libdmtx)\n"
         "pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)\n"
         "pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)\n"
         "pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)\n"
         "pkg_check_modules(XML2 REQUIRED IMPORTED_TARGET libxml-2.0)\n"
         "pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)\n"
         "include(\${CMAKE_CURRENT_LIST_DIR}/q7nTargets.cmake)\n")
endfunction()

# q7n_schedule_tests()
# Called by every directory that declares tests (q7n_add_library does it): at the end of the
# directory, with the resource file scripts/test writes (one "cpus" resource with a slot per core),
# CTest runs at most one of its tests per core, except the tests of the sharded programs
# (Q7N_WAITS), which mostly wait on simulated devices in real time and so run beside them in the
# further places `ctest -j` gives. The tests that take the one-at-a-time lock of the application's
# runs go first: run one after another, they are the longest chain of the run, and started last they
# would end it alone on one core. Without a resource file (a plain `ctest -j`), CTest ignores the
# resource needs.
function(q7n_schedule_tests)
    get_property(done DIRECTORY PROPERTY Q7N_TESTS_SCHEDULED)
    if(NOT done)
        set_property(DIRECTORY PROPERTY Q7N_TESTS_SCHEDULED ON)
        cmake_language(DEFER CALL q7n_directory_test_scheduling)
    endif()
endfunction()

function(q7n_directory_test_scheduling)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} Q7N_WAITS waits)
        if(NOT waits)
            set_property(TEST ${test} PROPERTY RESOURCE_GROUPS cpus:1)
        endif()
        get_test_property(${test} RESOURCE_LOCK lock)
        if(lock STREQUAL "Q7NX_OLT")
            set_property(TEST ${test} PROPERTY COST 1000)
        endif()
    endforeach()
endfunction()
