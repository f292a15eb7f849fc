# Fails when a file of the tool includes a header against the road the
# folders are linked along: dos/ builds on nothing, convert/ and make/ on
# dos/, driver/ on all three.
# Outside dos/ the host layer is dos/dos.h alone: it refuses the internal
# dos/host.h, every program's own host header (dos/supervise/supervise.h of
# the DOSBox MAKE.EXE, dos/make_host.h of the dry-run one)
# and any other header of dos/, and every header of the operating system.
#   cmake -DROOT=<source tree> -P include_road.cmake
set(allowed_dos     "^dos/")
set(allowed_convert "^(convert/|dos/dos\\.h$)")
set(allowed_make    "^(make/|dos/dos\\.h$)")
set(allowed_driver  "^(driver/|convert/|make/|dos/dos\\.h$)")

# Operating-system headers, in angle brackets: only dos/ may include them.
set(host_headers "^(unistd|dirent|fcntl|spawn|signal|windows|io|direct|termios|pthread|poll|pwd|grp|ftw|glob|dlfcn|libgen|sched|semaphore|syslog|utime|wait|winbase|winsock2?|ws2tcpip|shlobj|shellapi|process|conio|share|mman)\\.h$|^(sys|arpa|netinet|net)/")

set(faults "")
foreach(folder dos convert make driver)
  file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH name ${ROOT} ${source})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "${allowed_${folder}}")
          string(APPEND faults "  ${name} includes \"${header}\"\n")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        string(TOLOWER "${header}" lower)
        if(NOT folder STREQUAL "dos" AND lower MATCHES "${host_headers}")
          string(APPEND faults "  ${name} includes <${header}>, a header of the operating system\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the road dos <- convert <- driver, dos <- make <- driver "
                      "(the operating system only through dos/dos.h):\n${faults}")
endif()
message(STATUS "Every include of dos/, convert/, make/ and driver/ follows the road")
