# The two OpenCV modules the system calls (core, imgproc), found from their own Debian packages
# (libopencv-{core,imgproc}-dev). Pictures are read and written through the system's own codecs:
# OpenCV's imgcodecs would bring its many format libraries into every program's start. The
# umbrella package libopencv-dev, which ships OpenCV's CMake config and pkg-config file, would pull
# every other module and their dependencies onto the machine; nothing here needs it. The target
# q7n_opencv carries absolute paths, so the exported package needs no lookup of its own.
find_path(Q7N_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
if(NOT Q7N_OPENCV_INCLUDE_DIR)
    message(FATAL_ERROR "OpenCV headers not found: install libopencv-core-dev and libopencv-imgproc-dev "
                        "(scripts/install-deps does)")
endif()
file(STRINGS ${Q7N_OPENCV_INCLUDE_DIR}/opencv2/core/version.hpp _q7n_cv_major
     REGEX "^#define CV_VERSION_MAJOR +[0-9]+")
string(REGEX REPLACE "[^0-9]" "" _q7n_cv_major "${_q7n_cv_major}")
if(NOT _q7n_cv_major EQUAL 4)
    message(FATAL_ERROR "OpenCV 4 is needed; found major version '${_q7n_cv_major}' in ${Q7N_OPENCV_INCLUDE_DIR}")
endif()
set(Q7N_OPENCV_INCLUDE_DIRS ${Q7N_OPENCV_INCLUDE_DIR})
# Debian keeps the build's configuration header under the multiarch include folder.
find_path(Q7N_OPENCV_CONFIG_INCLUDE_DIR cvconfig.h PATH_SUFFIXES opencv4/opencv2)
if(Q7N_OPENCV_CONFIG_INCLUDE_DIR)
    get_filename_component(_q7n_cv_arch_dir ${Q7N_OPENCV_CONFIG_INCLUDE_DIR} DIRECTORY)
    list(APPEND Q7N_OPENCV_INCLUDE_DIRS ${_q7n_cv_arch_dir})
endif()

set(Q7N_OPENCV_LIBRARIES)
foreach(module core imgproc)
    find_path(Q7N_OPENCV_${module}_HEADER opencv2/${module}.hpp HINTS ${Q7N_OPENCV_INCLUDE_DIR} NO_DEFAULT_PATH)
    find_library(Q7N_OPENCV_${module}_LIBRARY opencv_${module})
    if(NOT Q7N_OPENCV_${module}_HEADER OR NOT Q7N_OPENCV_${module}_LIBRARY)
        message(FATAL_ERROR "OpenCV module ${module} not found: install libopencv-${module}-dev")
    endif()
    list(APPEND Q7N_OPENCV_LIBRARIES ${Q7N_OPENCV_${module}_LIBRARY})
endforeach()
# imgproc leans on core: the linker reads them in this order.
list(REVERSE Q7N_OPENCV_LIBRARIES)
message(STATUS "OpenCV ${_q7n_cv_major}: ${Q7N_OPENCV_LIBRARIES}")

add_library(q7n_opencv INTERFACE)
target_include_directories(q7n_opencv SYSTEM INTERFACE ${Q7N_OPENCV_INCLUDE_DIRS})
target_link_libraries(q7n_opencv INTERFACE ${Q7N_OPENCV_LIBRARIES})
