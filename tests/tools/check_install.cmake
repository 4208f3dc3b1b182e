# Installs the build into a scratch prefix and checks that both programs, their manual pages,
# the desktop entry, its icon and the AppStream metadata land in the usual places; that the
# entry starts the installed program by name and passes desktop-file-validate without a remark;
# that the metadata passes appstreamcli; that the pages format without a warning; that both
# programs say their version; and, when the build has the Python module, that the veld package
# lands in the interpreter's package directory below the prefix and imports from there.
# Called with -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DMANDIR=... (the install tree's
# share/man).
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(man1 ${MANDIR}/man1)
foreach(path bin/veld bin/veld-render share/applications/veld.desktop
             share/icons/hicolor/scalable/apps/veld.svg share/metainfo/veld.metainfo.xml
             ${man1}/veld.1 ${man1}/veld-render.1)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(STRINGS ${PREFIX}/share/applications/veld.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=veld" "Icon=veld")
  list(FIND entry "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "veld.desktop lacks the line ${line}")
  endif()
endforeach()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${PREFIX}/share/applications/veld.desktop
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${status}: ${said}")
endif()

# The component's ID is the program's name: VELD has no domain of its own to give it the
# reverse-DNS name that appstreamcli asks for, so that one remark is let through.
find_program(APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net
                        --override=cid-desktopapp-is-not-rdns=info
                        ${PREFIX}/share/metainfo/veld.metainfo.xml
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${status}: ${said}")
endif()

find_program(GROFF groff REQUIRED)
foreach(page veld veld-render)
  file(READ ${PREFIX}/${man1}/${page}.1 text)
  string(TOUPPER "${page}" title)
  string(REPLACE "-" "\\\\-" title "${title}")  # the page writes its hyphens as \-
  if(NOT text MATCHES "^\\.TH ${title} 1 [^\n]* \"veld ${VERSION}\"")
    message(FATAL_ERROR "${page}.1 does not start with its title and version ${VERSION}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                          ${GROFF} -k -man -Tutf8 -ww -z ${PREFIX}/${man1}/${page}.1
                  RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "")
    message(FATAL_ERROR "groff on ${page}.1: ${status}: ${said}")
  endif()
endforeach()

execute_process(COMMAND ${PREFIX}/bin/veld-render --help RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0 OR NOT usage MATCHES "SYNOPSIS")
  message(FATAL_ERROR "the installed veld-render does not run: ${status}")
endif()
foreach(program veld veld-render)
  execute_process(COMMAND ${PREFIX}/bin/${program} --version RESULT_VARIABLE status
                  OUTPUT_VARIABLE said ERROR_VARIABLE complaint)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "${program} ${VERSION}\n" OR NOT complaint STREQUAL "")
    message(FATAL_ERROR "${program} --version: ${status}: \"${said}\" \"${complaint}\"")
  endif()
endforeach()
# Written by python/CMakeLists.txt when the module is built (not in the sanitizer builds).
if(EXISTS ${BUILD_DIR}/python/install_check.cmake)
  include(${BUILD_DIR}/python/install_check.cmake)
  set(package ${PREFIX}/${VELD_PYTHON_INSTALL_DIR}/veld)
  file(GLOB extension ${package}/_engine*.so)
  if(NOT EXISTS ${package}/__init__.py OR NOT extension)
    message(FATAL_ERROR "the veld package is not installed in ${package}")
  endif()
  # From a directory of its own, so that nothing but the installed package can be found.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${VELD_PYTHON_INSTALL_DIR} PYTHONDONTWRITEBYTECODE=1
            ${VELD_PYTHON_EXECUTABLE} -c "import veld; print(veld.__file__); print(veld.run(veld.sample('Wave')).output.shape)"
    WORKING_DIRECTORY ${PREFIX}
    RESULT_VARIABLE status OUTPUT_VARIABLE imported ERROR_VARIABLE failure)
  if(NOT status EQUAL 0 OR NOT imported STREQUAL "${package}/__init__.py\n(256, 256)\n")
    message(FATAL_ERROR "the installed veld package does not import from ${package}: ${status} ${imported} ${failure}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
