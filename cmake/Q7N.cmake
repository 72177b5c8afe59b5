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
    add_compile_options(-Wno-maybe-uninitialized)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(Q7N_TSAN)
    # A build of its own (build-tsan): the worker pool's tests under ThreadSanitizer.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

set_property(GLOBAL PROPERTY Q7N_EXPORTED_TARGETS "")

# q7n_add_library(<dir> [DEPENDS targets...])
# Builds every .cpp below <dir> (but not its tests/) into the static library q7n_<dir>, with the
# repository root as include path, and a test program q7n_<dir>_tests from every tests/*.cpp below <dir>.
function(q7n_add_library dir)
    cmake_parse_arguments(ARG "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
    string(REPLACE "/" "_" name "q7n_${dir}")
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(FILTER srcs EXCLUDE REGEX "/tests/")
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:include/q7n>)
    target_compile_options(${name} PRIVATE ${Q7N_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    if(Q7N_SANITIZE)
        # A program outside the tree that links an instrumented library needs the runtimes too.
        target_link_options(${name} INTERFACE -fsanitize=address,undefined)
    endif()
    set_property(GLOBAL APPEND PROPERTY Q7N_EXPORTED_TARGETS ${name})

    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/tests/*.cpp
         ${PROJECT_SOURCE_DIR}/${dir}/*/tests/*.cpp)
    if(tsrcs)
        add_executable(${name}_tests ${tsrcs})
        target_compile_options(${name}_tests PRIVATE ${Q7N_WARNINGS})
        target_link_libraries(${name}_tests PRIVATE ${name} q7n_testsupport ${ARG_TEST_DEPENDS}
                              GTest::gtest GTest::gmock GTest::gtest_main)
        gtest_discover_tests(${name}_tests
            DISCOVERY_MODE PRE_TEST
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;Q7N_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                       LABELS ${dir})
    endif()

    # Every public header of the directory must be reachable from its umbrella header, which is named
    # after the directory's last component: platform/platform.h, checks/matching/matching.h.
    get_filename_component(leaf ${dir} NAME)
    add_test(NAME ${name}_umbrella
             COMMAND ${CMAKE_COMMAND} -DDIR=${PROJECT_SOURCE_DIR}/${dir} -DUMBRELLA=${leaf}.h -DPREFIX=${dir}
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckUmbrella.cmake)
endfunction()

function(q7n_export_targets)
    get_property(targets GLOBAL PROPERTY Q7N_EXPORTED_TARGETS)
    export(TARGETS ${targets} q7n_opencv NAMESPACE q7n:: FILE ${PROJECT_BINARY_DIR}/q7nTargets.cmake)
    file(WRITE ${PROJECT_BINARY_DIR}/q7nConfig.cmake
         "include(CMakeFindDependencyMacro)\n"
         "find_dependency(PkgConfig)\n"
         "find_dependency(Threads)\n"
         "find_dependency(ZLIB)\nfind_dependency(PNG)\nfind_dependency(JPEG)\nfind_dependency(TIFF)\n"
         "find_dependency(SQLite3)\nfind_dependency(nlohmann_json 3)\n"
         "find_dependency(OpenCV 4 COMPONENTS core imgproc imgcodecs)\n"
         "pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)\n"
         "pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)\n"
         "pkg_check_modules(XML2 REQUIRED IMPORTED_TARGET libxml-2.0)\n"
         "include(\${CMAKE_CURRENT_LIST_DIR}/q7nTargets.cmake)\n")
endfunction()
