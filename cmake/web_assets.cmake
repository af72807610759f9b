# vellomark_web_assets(<target> WEB_DIR <page project>)
#
# Builds the page with Vite into <binary dir>/web-dist (VITE_PORTAL_URL from VELLOMARK_PORTAL_URL),
# embeds that folder as a generated table of Brotli streams, and defines the static library <target>
# that provides vellomark::assets::embedded_assets(). The page's packages are installed with
# `npm ci` whenever package-lock.json is newer than node_modules; without npm, or when that install
# fails, the build stops and names scripts/setup. The folder that was embedded is recorded on
# <target> as the property VELLOMARK_WEB_DIST.
function(vellomark_web_assets target)
  cmake_parse_arguments(W "" "WEB_DIR" "" ${ARGN})
  set(dist ${CMAKE_CURRENT_BINARY_DIR}/web-dist)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/web-dist.stamp)

  find_program(VELLOMARK_NPM npm)
  if(NOT VELLOMARK_NPM)
    message(FATAL_ERROR "The page is built with npm, which is not installed: run scripts/setup")
  endif()

  # Checked again whenever the lock file changes, and once in every new build folder.
  set(installed ${CMAKE_CURRENT_BINARY_DIR}/npm-ci.stamp)
  add_custom_command(
    OUTPUT ${installed}
    COMMAND ${CMAKE_COMMAND} -DNPM=${VELLOMARK_NPM} -DWEB_DIR=${W_WEB_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${installed}
    DEPENDS ${W_WEB_DIR}/package-lock.json ${W_WEB_DIR}/package.json
            ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
    COMMENT "Checking the page's packages"
    VERBATIM)

  # The page carries the portal's address: a new address builds it again. The file beside
  # web-dist also tells the page's browser tests which address the page was built with.
  set(portal ${CMAKE_CURRENT_BINARY_DIR}/portal_url.txt)
  file(CONFIGURE OUTPUT ${portal} CONTENT "${VELLOMARK_PORTAL_URL}\n")

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${W_WEB_DIR}/src/*)
  file(GLOB configs CONFIGURE_DEPENDS ${W_WEB_DIR}/vite.config.* ${W_WEB_DIR}/tsconfig*.json)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env VITE_PORTAL_URL=${VELLOMARK_PORTAL_URL}
            ${VELLOMARK_NPM} --prefix ${W_WEB_DIR} run build -- --outDir ${dist} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${configs} ${W_WEB_DIR}/index.html ${installed} ${portal}
    COMMENT "Building the page with Vite"
    VERBATIM)

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND vellomark-embed-assets ${dist} ${generated}
    DEPENDS vellomark-embed-assets ${stamp}
    COMMENT "Embedding the page"
    VERBATIM)
  add_library(${target} STATIC ${generated})
  target_link_libraries(${target} PUBLIC vm_assets)
  set_property(TARGET ${target} PROPERTY VELLOMARK_WEB_DIST ${dist})
  vellomark_warnings(${target})
endfunction()
