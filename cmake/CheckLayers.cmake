cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes a header of a higher layer, or a file outside the application,
# the window toolkit and the panels includes the toolkit.
#
# LAYERS is the order of the directories from the bottom up, as include lines name them from the
# repository root (SOURCE_DIR). A file belongs to the longest directory of LAYERS that holds it and
# may include headers of its own layer and of the layers below. A test file (under a tests/
# folder) belongs to its library instead: the longest directory of LIBRARIES that holds it, at
# that directory's place in LAYERS, since its test program links the whole library. Includes of
# folders that LAYERS does not name (tests/support, third-party headers) are not checked.
# TEST_LAYERS names the layers that exist for tests (the hardware simulators): a test file may
# include them from any layer; no other file may include them from below.
if(NOT SOURCE_DIR OR NOT LAYERS OR NOT LIBRARIES)
    message(FATAL_ERROR "CheckLayers needs SOURCE_DIR, LAYERS and LIBRARIES")
endif()

# The window toolkit (ui/) sits just below the application: only the application, the toolkit
# itself and the panels of every subsystem (*/panels/), with their tests, include its headers.
# The simulators' tests (sim/tests) may include the toolkit's panels too: they show a simulated
# device's state in the panel the operator sees (the benchmarks under bench/, which time a panel's
# drawing, are not among the layers checked).
set(uiIncluders "^(app|ui)/|(^|/)panels/")

# The index of the longest entry of `list` that is `path` or a folder above it, or -1. Remembered
# per folder: the same few hundred folders are asked about for tens of thousands of include lines.
function(longest_prefix path list out)
    get_property(known GLOBAL PROPERTY "Q7N_LP_${list}_${path}" SET)
    if(known)
        get_property(best GLOBAL PROPERTY "Q7N_LP_${list}_${path}")
        set(${out} ${best} PARENT_SCOPE)
        return()
    endif()
    set(best -1)
    set(bestlen 0)
    set(i 0)
    foreach(dir ${${list}})
        string(LENGTH "${dir}" len)
        if((path STREQUAL dir OR path MATCHES "^${dir}/") AND len GREATER bestlen)
            set(best ${i})
            set(bestlen ${len})
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    set_property(GLOBAL PROPERTY "Q7N_LP_${list}_${path}" ${best})
    set(${out} ${best} PARENT_SCOPE)
endfunction()

set(files "")
foreach(dir ${LAYERS})
    file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)

set(faults "")
foreach(f ${files})
    get_filename_component(fdir ${f} DIRECTORY)
    set(isTest FALSE)
    if(fdir MATCHES "(^|/)tests(/|$)")
        set(isTest TRUE)
        string(REGEX REPLACE "/tests(/.*)?$" "" owner "${fdir}")
        longest_prefix("${owner}" LIBRARIES lib)
        if(lib LESS 0)
            continue()
        endif()
        list(GET LIBRARIES ${lib} libdir)
        list(FIND LAYERS "${libdir}" own)
    else()
        longest_prefix("${fdir}" LAYERS own)
    endif()
    if(own LESS 0)
        continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
        if(inc MATCHES "^ui/")
            if(NOT f MATCHES "${uiIncluders}" AND NOT (f MATCHES "^sim/tests/" AND inc MATCHES "^ui/panels/"))
                list(APPEND faults "${f} includes ${inc}: only app/, ui/ and the panels include the window toolkit")
                continue()
            endif()
        endif()
        get_filename_component(idir ${inc} DIRECTORY)
        if(idir STREQUAL "")
            continue()
        endif()
        string(REGEX REPLACE "/tests(/.*)?$" "" idir "${idir}")
        longest_prefix("${idir}" LAYERS layer)
        if(isTest AND layer GREATER_EQUAL 0)
            list(GET LAYERS ${layer} incName)
            if("${incName}" IN_LIST TEST_LAYERS)
                continue()
            endif()
        endif()
        if(layer GREATER own)
            list(GET LAYERS ${own} ownName)
            list(GET LAYERS ${layer} incName)
            list(APPEND faults "${f} (${ownName}) includes ${inc} (${incName})")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "upward includes and includes of the window toolkit:\n  ${text}")
endif()
