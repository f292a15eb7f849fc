# Install rules and packages.
#
#   cmake --install build                       the tool, its manual page and docs
#   cmake --install build --component standin   the stand-in MAKE.EXE only
#   cpack --config build/CPackConfig.cmake      a .deb (a .zip on Windows)
#
# The stand-in MAKE.EXE lists the commands of a makefile without running any.
# It is kept out of the default install and out of the packages: it is for
# trying the tool on a machine without the DOS tools, and it would clash with
# a real MAKE.EXE on the PATH. It goes to libexec because the tool starts it
# through the PATH; no user runs it by hand.

include(GNUInstallDirs)

install(TARGETS prjgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/prjgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET dryrun_make)
  install(TARGETS dryrun_make
          RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/prjgen
          COMPONENT standin EXCLUDE_FROM_ALL)
endif()

set(PRJGEN_PACKAGE_MAINTAINER "The PRJGEN developers <prjgen@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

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

# Only the default component: the stand-in stays out of every package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_PACKAGE_NAME prjgen)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PRJGEN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
