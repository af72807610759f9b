# The Windows build's libraries, found before the layers ask for them (imported targets made here
# are seen by every folder below): Debian's MinGW zlib (libz-mingw-w64-dev); libbz2, liblzma,
# libzstd and libcurl cross-built by scripts/build-mingw-deps into VELLOMARK_MINGW_DEPS; fmt and
# nlohmann/json as header-only libraries from the host's packages (their headers are portable).
set(VELLOMARK_MINGW_DEPS "" CACHE PATH "Prefix made by scripts/build-mingw-deps")
if(NOT EXISTS "${VELLOMARK_MINGW_DEPS}/lib/libcurl.a")
  message(FATAL_ERROR "VELLOMARK_MINGW_DEPS: no libraries at '${VELLOMARK_MINGW_DEPS}'; "
                      "scripts/build-mingw-deps prints the prefix to give here")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${VELLOMARK_MINGW_DEPS})
# Only the prefix's own .pc files: the host's would name Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${VELLOMARK_MINGW_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(BZip2 REQUIRED)
# liblzma is built without encoders (nothing here compresses); FindLibLZMA would ask for the
# easy encoder all the same.
set(LIBLZMA_HAS_EASY_ENCODER ON CACHE INTERNAL "decoder-only liblzma: no encoder is used")
find_package(LibLZMA REQUIRED)
find_package(CURL REQUIRED)
# The Windows side of these headers declares DLL imports unless told the library is static;
# bzlib.h includes windows.h, whose min/max macros would break std::min in its users.
set_property(TARGET BZip2::BZip2 APPEND PROPERTY
  INTERFACE_COMPILE_DEFINITIONS NOMINMAX WIN32_LEAN_AND_MEAN)
set_property(TARGET LibLZMA::LibLZMA APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LZMA_API_STATIC)
set_property(TARGET CURL::libcurl APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)
# Winsock, and Schannel's certificate and security calls.
set_property(TARGET CURL::libcurl APPEND PROPERTY
  INTERFACE_LINK_LIBRARIES ws2_32 crypt32 secur32 bcrypt advapi32)

# Header-only fmt and nlohmann/json: only their include folders are linked into the build tree,
# never /usr/include itself (its C library headers are Linux's). find_package finds them through
# the redirect folder.
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
foreach(_dir fmt nlohmann)
  if(NOT EXISTS /usr/include/${_dir})
    message(FATAL_ERROR "/usr/include/${_dir} missing (libfmt-dev, nlohmann-json3-dev)")
  endif()
  file(CREATE_LINK /usr/include/${_dir} ${_host_headers}/${_dir} SYMBOLIC)
endforeach()
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/fmt-config.cmake "
if(NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED)
  set_target_properties(fmt::fmt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_host_headers}
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
endif()
")
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/nlohmann_json-config.cmake "
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_host_headers})
endif()
")
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/nlohmann_json-config-version.cmake "
set(PACKAGE_VERSION 3)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
")
