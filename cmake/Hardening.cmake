# The tool runs as root, and so does the restart program it carries: both are built as Debian
# builds such a program, with the hardening flags that dpkg-buildflags gives for
# hardening=+all (stack protector, format checks, fortified functions, relro, immediate
# binding; position-independent executables are the compiler's default here, so it adds
# nothing for them). The whole project takes them, tests and benchmarks included, so that one
# build folder serves scripts/run.sh, scripts/test.sh and scripts/package.sh alike.
#
# Only what hardening adds is taken: the flags asked for with hardening=+all less those asked
# for with hardening=-all. The rest of what dpkg-buildflags gives (-g -O2, the source path
# map) stays the build type's business.
find_program(VIMO_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VIMO_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (dpkg-dev) is missing: scripts/install-deps.sh installs it")
endif()

# Fortified functions need optimisation; without it glibc warns in every file. dpkg-buildflags
# leaves them out itself when told that the build is not optimised (noopt).
string(TOUPPER "${CMAKE_BUILD_TYPE}" vimo_build_type)
if("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${vimo_build_type}}" MATCHES "(^| )-O([1-9sgz]|fast)")
  set(vimo_build_options "")
else()
  set(vimo_build_options "noopt")
endif()

# The flags dpkg-buildflags gives in AVariable (CFLAGS, CXXFLAGS, CPPFLAGS, LDFLAGS) with hardening
# on and not with it off, as one string in AOut.
function(vimo_hardening_flags AVariable AOut)
  foreach(setting on off)
    if(setting STREQUAL "on")
      set(hardening "+all")
    else()
      set(hardening "-all")
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${hardening}
              DEB_BUILD_OPTIONS=${vimo_build_options} ${VIMO_DPKG_BUILDFLAGS} --get ${AVariable}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags
      OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags_${setting} UNIX_COMMAND "${flags}")
  endforeach()
  if(flags_off)
    list(REMOVE_ITEM flags_on ${flags_off})
  endif()
  list(JOIN flags_on " " joined)
  set(${AOut} "${joined}" PARENT_SCOPE)
endfunction()

vimo_hardening_flags(CPPFLAGS vimo_hardening_cppflags)
vimo_hardening_flags(CFLAGS vimo_hardening_cflags)
vimo_hardening_flags(CXXFLAGS vimo_hardening_cxxflags)
vimo_hardening_flags(LDFLAGS vimo_hardening_ldflags)
string(APPEND CMAKE_C_FLAGS " ${vimo_hardening_cppflags} ${vimo_hardening_cflags}")
string(APPEND CMAKE_CXX_FLAGS " ${vimo_hardening_cppflags} ${vimo_hardening_cxxflags}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${vimo_hardening_ldflags}")
endforeach()
message(STATUS "Hardening: ${vimo_hardening_cppflags} ${vimo_hardening_cxxflags} ${vimo_hardening_ldflags}")
