# Every third-party library the system calls. Imported targets keep their headers as system
# includes, so warnings stay about our own code only.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(GIF 5 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport Test)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(XML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
# The code-reading and OCR add-in (addin/), a program of its own: OCR, Data Matrix, and QR and
# linear barcodes.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(DMTX REQUIRED IMPORTED_TARGET libdmtx)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
# The library's results as UTF-8 text, the form its next release keeps alone.
set_property(TARGET PkgConfig::ZXING APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZX_USE_UTF8)

include(${CMAKE_CURRENT_LIST_DIR}/OpenCVModules.cmake)
