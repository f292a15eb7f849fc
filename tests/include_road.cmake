# Fails when a file of the tool includes a header against the road the
# folders are linked along: dos/ builds on nothing, convert/ and make/ on
# dos/, driver/ on all three.
# Outside dos/ the host layer is dos/dos.h alone.
#   cmake -DROOT=<source tree> -P include_road.cmake
set(allowed_dos     "^dos/")
set(allowed_convert "^(convert/|dos/dos\\.h$)")
set(allowed_make    "^(make/|dos/dos\\.h$)")
set(allowed_driver  "^(driver/|convert/|make/|dos/dos\\.h$)")

set(faults "")
foreach(folder dos convert make driver)
  file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "${allowed_${folder}}")
        file(RELATIVE_PATH name ${ROOT} ${source})
        string(APPEND faults "  ${name} includes ${header}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the road dos <- convert <- driver, dos <- make <- driver:\n${faults}")
endif()
message(STATUS "Every include of dos/, convert/, make/ and driver/ follows the road")
