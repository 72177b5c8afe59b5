cmake_minimum_required(VERSION 3.25)
# Shows that SlotCounts.cmake fails on the faults it gates: on a scratch copy of the tree (its
# sources, headers, CMake lists and scripts) it is run once with a slot name that a second bag
# declares too, once with a slot registered under a name apart from its member's, and once with one
# more call through a lower folder's port than the budget lists. Each run must fail and name the
# offending slot; this script fails otherwise, and also when the text it
# changes is no longer in the tree (so that it never passes without having tried).
if(NOT SOURCE_DIR OR NOT WORK_DIR)
    message(FATAL_ERROR "SlotCountsFaults needs SOURCE_DIR and WORK_DIR")
endif()

# The bag the faults are made in, the slot they touch, and a name another bag declares.
set(header checks/chip/chip_drawing.h)
set(anchor "\"ArrowLineAngle\", [](float")
set(otherBagsSlot enableButton)

function(scratch_copy dir)
    file(REMOVE_RECURSE ${dir})
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp
         ${SOURCE_DIR}/*CMakeLists.txt ${SOURCE_DIR}/cmake/*.cmake)
    list(FILTER sources EXCLUDE REGEX "^(build|\\.)")
    foreach(f ${sources})
        get_filename_component(sub ${f} DIRECTORY)
        file(COPY ${SOURCE_DIR}/${f} DESTINATION ${dir}/${sub})
    endforeach()
endfunction()

# Replaces old by new in a file of the scratch copy (the bag's header unless named); the old text
# must be there.
function(change dir old new)
    set(target ${header})
    if(ARGC GREATER 3)
        set(target ${ARGV3})
    endif()
    file(READ ${dir}/${target} content)
    string(FIND "${content}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${target} no longer holds `${old}`: choose another place for the fault")
    endif()
    string(REPLACE "${old}" "${new}" content "${content}")
    file(WRITE ${dir}/${target} "${content}")
endfunction()

# Runs the gate on the copy: it must fail and print the expected text.
function(expect_failure dir title expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -P ${dir}/cmake/SlotCounts.cmake
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result EQUAL 0)
        message(FATAL_ERROR "${title}: SlotCounts passed\n${out}")
    endif()
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${title}: SlotCounts failed without naming `${expected}`\n${out}")
    endif()
    message("${title}: fails, naming ${expected}")
endfunction()

set(dir ${WORK_DIR}/slot_counts_scratch)
scratch_copy(${dir})
# A second bag declares a slot name the machine's robot marker editor port declares.
change(${dir} "${anchor}" "\"ArrowLineAngle\", [](float")
file(READ ${dir}/${header} content)
string(REGEX REPLACE "(\"ArrowLineAngle\", \\[\\]\\(float[^;]*;)"
       "\\1\n    Slot<void(short number, short state)> ${otherBagsSlot}{\"${otherBagsSlot}\", [](short, short) {}};"
       content "${content}")
file(WRITE ${dir}/${header} "${content}")
expect_failure(${dir} "a slot name declared by two bags" "2 ${otherBagsSlot}")

scratch_copy(${dir})
# The slot registered under a name apart from its member's.
change(${dir} "${anchor}" "\"arrowLine\", [](float")
expect_failure(${dir} "a slot registered under another name" "ArrowLineAngle{\"arrowLine\"}")

scratch_copy(${dir})
# The board view's marker adjustment asks the robot marker editor's port once more.
set(caller editor/boardview/marker_adjustment.cpp)
set(call "    machine::roboMKEditHooks().doUpdate(window_);\n")
change(${dir} "${call}" "${call}${call}" ${caller})
expect_failure(${dir} "an unlisted call through a lower folder's port" "${caller} doUpdate: ")
file(REMOVE_RECURSE ${dir})
