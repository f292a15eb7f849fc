# Fails when a source file includes a header against the road the folders
# are linked along: dos/ builds on nothing, convert/ and make/ on dos/,
# driver/ on all three. The DOSBox MAKE.EXE's host layer, dos/supervise/,
# builds on dos/, and nothing of dos/'s top level includes it.
# Outside dos/ the host layer of a program is one face: the tool's folders
# take dos/dos.h alone, the dry-run MAKE.EXE (standins/dryrun/) dos/dos.h and
# dos/make_host.h, the DOSBox MAKE.EXE (standins/dosbox/) dos/dos.h and
# dos/supervise/supervise.h. The inside headers (dos/host.h,
# dos/supervise/inside.h) and any other header of dos/ are refused there, as
# is every header of the operating system.
#   cmake -DROOT=<source tree> -P include_road.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(allowed_dos              "^dos/[^/]+$")
set(allowed_dos/supervise    "^dos/")
set(allowed_convert          "^(convert/|dos/dos\\.h$)")
set(allowed_make             "^(make/|dos/dos\\.h$)")
set(allowed_driver           "^(driver/|convert/|make/|dos/dos\\.h$)")
set(allowed_standins/dryrun  "^(standins/dryrun/|dos/dos\\.h$|dos/make_host\\.h$)")
set(allowed_standins/dosbox  "^(standins/dosbox/|dos/dos\\.h$|dos/supervise/supervise\\.h$)")
set(host_folders dos dos/supervise)

# Operating-system headers, in angle brackets: only the host folders may include them.
set(host_headers "^(unistd|dirent|fcntl|spawn|signal|windows|io|direct|termios|pthread|poll|pwd|grp|ftw|glob|dlfcn|libgen|sched|semaphore|syslog|utime|wait|winbase|winsock2?|ws2tcpip|shlobj|shellapi|process|conio|share|mman|aclapi|sddl|tlhelp32)\\.h$|^(sys|arpa|netinet|net)/")

set(faults "")
foreach(folder dos dos/supervise convert make driver standins/dryrun standins/dosbox)
  file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  if(NOT sources)
    string(APPEND faults "  ${folder}/ holds no source file: the road has moved\n")
  endif()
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
        if(NOT folder IN_LIST host_folders AND lower MATCHES "${host_headers}")
          string(APPEND faults "  ${name} includes <${header}>, a header of the operating system\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the road dos <- convert <- driver, dos <- make <- driver, "
                      "dos <- dos/supervise (each program's host only through its face):\n${faults}")
endif()
message(STATUS "Every include of dos/, convert/, make/, driver/ and standins/ follows the road")
