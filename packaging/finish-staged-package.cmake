# Run by CPack on the staged files before the package is made: strips every ELF file as
# dh_strip does (no .comment or .note sections; shared libraries also lose what linking to them
# does not need) and sets the package's dependencies from what dpkg-shlibdeps finds in them,
# so that an added program or library is handled like the others.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${staged}/*")
set(elf_files "")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  set(options --remove-section=.comment --remove-section=.note)
  get_filename_component(name "${file}" NAME)
  if(name MATCHES "\\.so(\\.[0-9]+)*$")
    list(APPEND options --strip-unneeded)
  endif()
  execute_process(COMMAND strip ${options} "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip failed on ${file}")
  endif()
  list(APPEND elf_files "${file}")
endforeach()
if(NOT elf_files)
  message(FATAL_ERROR "no ELF files among the staged files in ${staged}")
endif()

# dpkg-shlibdeps wants to run in a source tree; libraries of the package itself are looked
# for in the staged private folders and need no dependency.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
set(search_dirs "")
file(GLOB private_dirs LIST_DIRECTORIES true "${staged}${CPACK_PACKAGING_INSTALL_PREFIX}/lib/*")
foreach(dir IN LISTS private_dirs)
  if(IS_DIRECTORY "${dir}")
    list(APPEND search_dirs "-l${dir}")
  endif()
endforeach()
execute_process(
  COMMAND dpkg-shlibdeps -O --ignore-missing-info ${search_dirs} ${elf_files}
  WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE shlibdeps
  ERROR_VARIABLE shlibdeps_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${shlibdeps_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_PAGORIN_FIXED_DEPENDS}, ${CMAKE_MATCH_1}")
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
