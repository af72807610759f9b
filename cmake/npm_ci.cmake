# cmake -DNPM=<npm> -DWEB_DIR=<page project> -P npm_ci.cmake: installs the page's packages exactly as
# package-lock.json lists them when node_modules is missing or older than the lock file (npm writes
# node_modules/.package-lock.json on every install); a failed install stops the build and says
# what to run.
set(installed ${WEB_DIR}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND NOT ${WEB_DIR}/package-lock.json IS_NEWER_THAN ${installed})
  return()
endif()
message(STATUS "Installing the page's packages: npm ci in ${WEB_DIR}")
execute_process(
  COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${WEB_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci in ${WEB_DIR} failed (${result}): run scripts/setup, which installs "
                      "Node.js, npm and the page's packages")
endif()
