# Install rules and packages.
#
#   cmake --install build                        the tool, its manual page and docs
#                                                (programs stripped unless
#                                                -DPRJGEN_INSTALL_STRIP=OFF)
#   cmake --install build --component dryrun     the dry-run MAKE.EXE only
#   cmake --install build --component dosbox     the DOSBox MAKE.EXE and its sample
#   cpack --config build/CPackConfig.cmake       a .deb (a .zip for the Windows build)
#
# Each MAKE.EXE that stands in for DOS MAKE has a folder of its own beside the
# tool. They are kept out of the default install, since one put on the PATH
# takes the place of any other MAKE.EXE; the packages hold them all, out of
# the PATH's way (libexec/prjgen/ on POSIX hosts, a subfolder of the zip).
#
# POSIX hosts:  bin/prjgen, share/man/man1/prjgen.1.gz,
#               share/doc/prjgen/{README.md,manual.md,copyright,changelog.gz},
#               libexec/prjgen/dryrun/MAKE.EXE, libexec/prjgen/dosbox/MAKE.EXE,
#               share/doc/prjgen/examples/DOSBOX.CFG
# Windows zip:  prjgen.exe, README.txt (doc/windows-readme.txt), LICENSE.txt,
#               manual.txt (doc/manual.md), prjgen.txt (the manual page as
#               text), examples\DOSBOX.CFG (drive C a Windows folder),
#               examples\calc\ (the example project), all with CR LF;
#               dryrun\MAKE.EXE, dosbox\MAKE.EXE

include(GNUInstallDirs)

option(PRJGEN_INSTALL_STRIP "Strip the installed programs of their symbols, as cmake --install --strip does" ON)

set(PRJGEN_PACKAGE_MAINTAINER "The PRJGEN developers <prjgen@example.org>"
    CACHE STRING "Maintainer named in the Debian package and its changelog")

set(docs_dir ${PROJECT_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${docs_dir})
set(docs)  # the files made here at build time for the install

# The manual page with the project's version filled in.
set(manual_page ${docs_dir}/prjgen.1)
configure_file(${PROJECT_SOURCE_DIR}/doc/prjgen.1 ${manual_page} @ONLY)

if(WIN32)
  set(tool_dest .)
  set(standin_dest .)
  set(examples_dest examples)

  # The Windows build is made on Linux (cmake/mingw-w64.cmake), so sed and
  # groff are at hand. Text files with CR LF line ends, as Windows editors
  # expect them.
  function(prjgen_windows_text input output)
    add_custom_command(OUTPUT ${docs_dir}/${output}
      COMMAND sed -e "s/\\r*$/\\r/" ${input} > ${docs_dir}/${output}
      DEPENDS ${input}
      COMMENT "Writing ${output} with CR LF line ends"
      VERBATIM)
  endfunction()
  # README.txt is the text for Windows users, not the sources' README.
  prjgen_windows_text(${PROJECT_SOURCE_DIR}/doc/windows-readme.txt README.txt)
  prjgen_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  prjgen_windows_text(${PROJECT_SOURCE_DIR}/doc/manual.md manual.txt)
  list(APPEND docs ${docs_dir}/README.txt ${docs_dir}/LICENSE.txt ${docs_dir}/manual.txt)

  # The manual page as plain text: no overstriking, no terminal escapes.
  find_program(PRJGEN_GROFF groff)
  if(PRJGEN_GROFF)
    add_custom_command(OUTPUT ${docs_dir}/prjgen.txt
      COMMAND ${PRJGEN_GROFF} -man -Tascii -P-cbou ${manual_page}
              | sed -e "s/$/\\r/" > ${docs_dir}/prjgen.txt
      DEPENDS ${manual_page}
      COMMENT "Writing the manual page as text"
      VERBATIM)
    list(APPEND docs ${docs_dir}/prjgen.txt)
  else()
    message(WARNING "groff not found: the zip will hold no manual page (Debian: groff-base)")
  endif()
  install(FILES ${docs} DESTINATION .)

  # The example project, to try the tool on as README.txt says; its texts
  # with CR LF too (the project file has them already). Its README.md is the
  # sources' note on it, not for the zip.
  file(GLOB example_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/example ${PROJECT_SOURCE_DIR}/example/*)
  list(REMOVE_ITEM example_files README.md)
  file(MAKE_DIRECTORY ${docs_dir}/calc)
  set(example_texts)
  foreach(name IN LISTS example_files)
    prjgen_windows_text(${PROJECT_SOURCE_DIR}/example/${name} calc/${name})
    list(APPEND example_texts ${docs_dir}/calc/${name})
  endforeach()
  install(FILES ${example_texts} DESTINATION ${examples_dest}/calc)
  list(APPEND docs ${example_texts})
else()
  set(tool_dest ${CMAKE_INSTALL_BINDIR})
  set(standin_dest ${CMAKE_INSTALL_LIBEXECDIR}/prjgen)
  set(examples_dest ${CMAKE_INSTALL_DOCDIR}/examples)

  # The copyright file in Debian's machine-readable form, from LICENSE.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license}")
  set(copyright_holder ${CMAKE_MATCH_1})
  string(FIND "${license}" "Permission is hereby" license_start)
  string(SUBSTRING "${license}" ${license_start} -1 license_text)
  string(STRIP "${license_text}" license_text)
  string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REPLACE "\n" "\n " license_text "${license_text}")
  file(WRITE ${docs_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Comment: The MIT License, as in the file LICENSE of the sources.

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${license_text}
")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE)

  # The changelog of the package; a native one, so Debian names it changelog.
  file(WRITE ${docs_dir}/changelog
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${PRJGEN_PACKAGE_MAINTAINER}  Tue, 22 Dec 2026 12:00:00 +0000
")

  # Manual page and changelog compressed as Debian wants them: the best
  # compression, no name or time stamp in the header (so the same sources
  # give the same package).
  function(prjgen_gzip input output)
    add_custom_command(OUTPUT ${docs_dir}/${output}
      COMMAND gzip -9 -n -c ${input} > ${docs_dir}/${output}
      DEPENDS ${input}
      COMMENT "Compressing ${output}"
      VERBATIM)
  endfunction()
  prjgen_gzip(${manual_page} prjgen.1.gz)
  prjgen_gzip(${docs_dir}/changelog changelog.gz)
  list(APPEND docs ${docs_dir}/prjgen.1.gz ${docs_dir}/changelog.gz)

  install(FILES ${docs_dir}/prjgen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/manual.md
                ${docs_dir}/copyright ${docs_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
add_custom_target(prjgen_package_docs ALL DEPENDS ${docs})
# The README's commands build one target each: the install after them finds
# the manual page and the docs as well.
foreach(example IN ITEMS run_example run_example_dosbox)
  if(TARGET ${example})
    add_dependencies(${example} prjgen_package_docs)
  endif()
endforeach()

# An install of a component whose program was not built says what to build,
# rather than naming a file it cannot find.
function(prjgen_install_needs target component)
  install(CODE "if(NOT EXISTS \"$<TARGET_FILE:${target}>\")
  message(FATAL_ERROR \"$<TARGET_FILE:${target}> is not built yet: run cmake --build ${PROJECT_BINARY_DIR} first, or cmake --build ${PROJECT_BINARY_DIR} --target ${target}\")
endif()" COMPONENT ${component} ${ARGN})
endfunction()

# Every component's programs are stripped, as the packages' are.
if(PRJGEN_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP ON)" ALL_COMPONENTS)
endif()
prjgen_install_needs(prjgen Unspecified)
install(TARGETS prjgen RUNTIME DESTINATION ${tool_dest})

set(package_components Unspecified)
prjgen_install_needs(dryrun_make dryrun EXCLUDE_FROM_ALL)
install(TARGETS dryrun_make
        RUNTIME DESTINATION ${standin_dest}/dryrun
        COMPONENT dryrun EXCLUDE_FROM_ALL)
list(APPEND package_components dryrun)
if(TARGET dosbox_make)
  prjgen_install_needs(dosbox_make dosbox EXCLUDE_FROM_ALL)
  install(TARGETS dosbox_make
          RUNTIME DESTINATION ${standin_dest}/dosbox
          COMPONENT dosbox EXCLUDE_FROM_ALL)
  set(sample_cfg ${PROJECT_SOURCE_DIR}/standins/dosbox/DOSBOX.CFG)
  if(WIN32)
    # The zip's sample: drive C a Windows folder, CR LF line ends.
    add_custom_command(OUTPUT ${docs_dir}/DOSBOX.CFG
      COMMAND sed -e "s|^drive C = /home/me/dos$|drive C = C:\\\\DOS|" -e "s/$/\\r/"
              ${sample_cfg} > ${docs_dir}/DOSBOX.CFG
      DEPENDS ${sample_cfg}
      COMMENT "Writing the sample DOSBOX.CFG for Windows"
      VERBATIM)
    add_custom_target(prjgen_windows_dosbox_cfg ALL DEPENDS ${docs_dir}/DOSBOX.CFG)
    set(sample_cfg ${docs_dir}/DOSBOX.CFG)
  endif()
  install(FILES ${sample_cfg}
          DESTINATION ${examples_dest}
          COMPONENT dosbox EXCLUDE_FROM_ALL)
  list(APPEND package_components dosbox)
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS dosbox)
endif()

set(CPACK_PACKAGE_NAME prjgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The PRJGEN developers")
set(CPACK_PACKAGE_CONTACT ${PRJGEN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "turns DOS project files into a makefile and runs MAKE.EXE on it")
set(CPACK_PACKAGE_DESCRIPTION "PRJGEN reads a project file (.PRJ) that lists a program's modules and
their dependencies, writes a makefile (MAKEFILE.MAK) with one compile rule
per module and a link rule for the executable, writes the linker response
file (makefile.rsp) for the chosen memory model, and then starts MAKE.EXE
on the makefile. Options given on its command line are routed to the
compiler, the linker or MAKE by their form.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The default component and each stand-in's, in one package.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component IN LISTS package_components)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ${component} /)
endforeach()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME prjgen)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PRJGEN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
