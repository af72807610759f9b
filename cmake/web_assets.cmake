# vellomark_web_assets(<target> WEB_DIR <page project> PLACEHOLDER_DIR <ready-made page>)
#
# Builds the page with Vite into <binary dir>/web-dist (VITE_PORTAL_URL from VELLOMARK_PORTAL_URL),
# embeds that folder as a generated table of Brotli streams, and defines the static library <target>
# that provides vellomark::assets::embedded_assets(). While the page project has no package.json
# or no node_modules, the placeholder page is embedded instead. The folder that was embedded is
# recorded on <target> as the property VELLOMARK_WEB_DIST.
option(VELLOMARK_WEB_PLACEHOLDER "Embed the placeholder page instead of building web/ with Vite" OFF)

function(vellomark_web_assets target)
  cmake_parse_arguments(W "" "WEB_DIR;PLACEHOLDER_DIR" "" ${ARGN})
  if(NOT TARGET vellomark-embed-assets)
    message(FATAL_ERROR "vellomark_web_assets needs the tools layer (vellomark-embed-assets)")
  endif()
  set(dist ${CMAKE_CURRENT_BINARY_DIR}/web-dist)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/web-dist.stamp)

  # Creating package.json or node_modules touches the folder itself, so the next build
  # configures again and switches from the placeholder to the real page.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${W_WEB_DIR})

  if(NOT VELLOMARK_WEB_PLACEHOLDER AND EXISTS ${W_WEB_DIR}/package.json
     AND IS_DIRECTORY ${W_WEB_DIR}/node_modules)
    find_program(VELLOMARK_NPM npm REQUIRED)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${W_WEB_DIR}/src/* ${W_WEB_DIR}/public/*)
    file(GLOB configs CONFIGURE_DEPENDS
         ${W_WEB_DIR}/vite.config.* ${W_WEB_DIR}/tsconfig*.json ${W_WEB_DIR}/package-lock.json)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E env VITE_PORTAL_URL=${VELLOMARK_PORTAL_URL}
              ${VELLOMARK_NPM} --prefix ${W_WEB_DIR} run build -- --outDir ${dist} --emptyOutDir
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${sources} ${configs} ${W_WEB_DIR}/index.html ${W_WEB_DIR}/package.json
      COMMENT "Building the page with Vite"
      VERBATIM)
  else()
    message(STATUS "web: embedding the placeholder page (no Vite build of ${W_WEB_DIR})")
    file(GLOB_RECURSE placeholder CONFIGURE_DEPENDS ${W_PLACEHOLDER_DIR}/*)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${dist}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${W_PLACEHOLDER_DIR} ${dist}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${placeholder}
      COMMENT "Copying the placeholder page"
      VERBATIM)
  endif()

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
