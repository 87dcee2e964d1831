# The installed suite is one tree that can be moved as a whole:
#   bin/              the commands a user starts: kovandor, KVBKManager, KVDFView, KVKill
#   libexec/kovandor/ the programs only the suite starts (the calculator, the read-out program,
#                     the installer of the default settings files); the main program finds them
#                     relative to its own place, as it finds the resources
#   lib/<multiarch>/kovandor/  our libraries, private to the suite: the programs find them through
#                     a RUNPATH relative to $ORIGIN, the libraries each other through $ORIGIN. A
#                     folder below the multiarch one is outside ldconfig's folders, so the package
#                     needs no ldconfig calls (lib/kovandor where the system has no multiarch name)
#   share/kovandor/   the resources (common/programfolders.h looks there, relative to the program)
#   share/applications, share/mime/packages, share/icons/hicolor, share/metainfo, share/man: the
#                     desktop's and the manual's files
# The site's settings (kovandor-deploy.ini) are read from <sysconfdir>/kovandor, the Debian
# package's conffile; KV_SYSCONFDIR is the folder GNUInstallDirs gives for the package's prefix
# /usr (/etc).
include(GNUInstallDirs)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KV_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/kovandor)
else()
  set(KV_INSTALL_LIBDIR lib/kovandor)
endif()
set(KV_INSTALL_HELPERDIR libexec/kovandor)
set(KV_INSTALL_RESDIR ${CMAKE_INSTALL_DATADIR}/kovandor)
file(RELATIVE_PATH kv_bin_to_lib /kv/${CMAKE_INSTALL_BINDIR} /kv/${KV_INSTALL_LIBDIR})
file(RELATIVE_PATH kv_helper_to_lib /kv/${KV_INSTALL_HELPERDIR} /kv/${KV_INSTALL_LIBDIR})
set(KV_PROGRAM_RUNPATH "$ORIGIN/${kv_bin_to_lib}")
set(KV_HELPER_RUNPATH "$ORIGIN/${kv_helper_to_lib}")
function(kv_package_sysconfdir out)
  set(CMAKE_INSTALL_PREFIX /usr)
  GNUInstallDirs_get_absolute_install_dir(dir CMAKE_INSTALL_SYSCONFDIR SYSCONFDIR)
  set(${out} ${dir} PARENT_SCOPE)
endfunction()
kv_package_sysconfdir(kv_sysconfdir_default)
set(KV_SYSCONFDIR ${kv_sysconfdir_default} CACHE PATH "Folder of the site's settings folder kovandor/")

# kv_install_runtime(destination runpath target...): installs the programs that exist into
# destination with the given RUNPATH; the libraries they link are installed with them
# (kv_install_libraries).
function(kv_install_runtime destination runpath)
  foreach(t ${ARGN})
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "${runpath}")
      install(TARGETS ${t} RUNTIME DESTINATION ${destination})
      set_property(GLOBAL APPEND PROPERTY KV_INSTALLED_TARGETS ${t})
    endif()
  endforeach()
endfunction()

# kv_install_program(target...): installs programs into bin/.
function(kv_install_program)
  kv_install_runtime(${CMAKE_INSTALL_BINDIR} "${KV_PROGRAM_RUNPATH}" ${ARGN})
endfunction()

# kv_install_helper(target...): installs programs that only the suite starts into libexec/kovandor.
function(kv_install_helper)
  kv_install_runtime(${KV_INSTALL_HELPERDIR} "${KV_HELPER_RUNPATH}" ${ARGN})
endfunction()

# kv_install_library(target...): a library that no program links because it is loaded by name.
function(kv_install_library)
  foreach(t ${ARGN})
    if(TARGET ${t})
      set_property(GLOBAL APPEND PROPERTY KV_INSTALLED_TARGETS ${t})
    endif()
  endforeach()
endfunction()

# Once every target exists: installs each library of ours that an installed target links,
# directly or through another library, so that the list never goes stale.
function(kv_install_libraries)
  get_property(todo GLOBAL PROPERTY KV_INSTALLED_TARGETS)
  set(seen)
  set(libs)
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND libs ${t})
    endif()
    get_target_property(deps ${t} LINK_LIBRARIES)
    if(NOT deps)
      continue()
    endif()
    foreach(d ${deps})
      if(TARGET ${d})
        get_target_property(imported ${d} IMPORTED)
        if(NOT imported)
          list(APPEND todo ${d})
        endif()
      endif()
    endforeach()
  endwhile()
  foreach(lib ${libs})
    set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
    # The toolchain links with --as-needed, which drops libc from a library that calls only
    # libm (kvmath, kvvetulet): the optimised libraries, which the package ships, name every
    # library they are linked with (the sanitizer build's runtime names libc of its own).
    target_link_options(${lib} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Wl,--no-as-needed>")
    install(TARGETS ${lib} LIBRARY DESTINATION ${KV_INSTALL_LIBDIR})
  endforeach()
endfunction()

# The project's version as the definitions that ui/version.h reads.
set(KV_VERSION_DEFINITIONS KV_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} KV_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    KV_VERSION_RELEASE=${PROJECT_VERSION_PATCH} KV_VERSION_BUILD=${PROJECT_VERSION_TWEAK})
