# The Debian packages, made by CPack in a build configured with -DISKARN_PACKAGE=ON (`make
# package`): whatever the install rules install, under /usr, built with Debian's hardening, with
# the manual pages and the changelog gzipped, the copyright file, and the run-time dependencies
# that dpkg-shlibdeps reads from the programs. Two packages, by install component: `iskarn` (the
# game, its texts and the browser site; every rule without a component) and `iskarn-server`
# (the game server, its served programs, its systemd unit and an example nginx site), which
# takes the texts and the site from `iskarn`.
if(NOT ISKARN_PACKAGE)
  return()
endif()
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

find_program(ISKARN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ISKARN_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps (Debian package dpkg-dev) to "
                      "find the packages of the libraries the programs use.")
endif()
find_program(ISKARN_GZIP gzip REQUIRED)
# The server package needs the server built (Boost; SQLite, hiredis and libsodium for its
# database, its instances and its accounts) and its games' sandbox (libseccomp): a server
# package whose games ran without the sandbox would be worse than none.
find_package(Boost 1.74 QUIET)
find_package(SQLite3 QUIET)
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(ISKARN_PACKAGE_SECCOMP QUIET libseccomp)
  pkg_check_modules(ISKARN_PACKAGE_HIREDIS QUIET hiredis)
  pkg_check_modules(ISKARN_PACKAGE_SODIUM QUIET libsodium)
endif()
if(NOT Boost_FOUND OR NOT SQLite3_FOUND OR NOT ISKARN_PACKAGE_SECCOMP_FOUND
   OR NOT ISKARN_PACKAGE_HIREDIS_FOUND OR NOT ISKARN_PACKAGE_SODIUM_FOUND)
  message(FATAL_ERROR "The Debian packages include the game server, which needs Boost, SQLite, "
                      "hiredis, libsodium and libseccomp (tools/ensure-deps server installs "
                      "them).")
endif()

set(ISKARN_PACKAGE_MAINTAINER "The ISKARN crew <iskarn@example.org>"
    CACHE STRING "The Maintainer of the Debian package, as Name <address>")
set(ISKARN_DEBIAN_REVISION 1)
set(ISKARN_DEBIAN_VERSION ${PROJECT_VERSION}-${ISKARN_DEBIAN_REVISION})
# Debian's games keep their commands in /usr/games.
set(CMAKE_INSTALL_BINDIR games)

# The hardening Debian builds its own packages with (what dpkg-buildflags gives with
# hardening=+all), without its optimisation level, which would override the Release one.
add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
                    -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2)
# GCC 12 sees overlapping copies in libstdc++'s string concatenation at -O3 where there are none
# (its bug 105329); the warning fills the build log with nothing of the project's.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
# The install's strip step (CPACK_STRIP_FILES) runs CMAKE_STRIP on each program.
set(ISKARN_REAL_STRIP ${CMAKE_STRIP})
configure_file(${PROJECT_SOURCE_DIR}/packaging/strip.in ${CMAKE_BINARY_DIR}/debian-files/strip @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/debian-files/strip)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Debian's documentation files. gzip -n records neither the name nor the time, so the package
# holds the same bytes for the same sources.
set(debian_dir ${CMAKE_BINARY_DIR}/debian-files)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${debian_dir}/changelog.Debian
               @ONLY)
set(debian_gzipped)
foreach(source ${PROJECT_SOURCE_DIR}/doc/iskarn.6 ${PROJECT_SOURCE_DIR}/doc/iskarn-server.8
        ${debian_dir}/changelog.Debian)
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${debian_dir}/${name}.gz
    COMMAND ${ISKARN_GZIP} -9nc ${source} > ${debian_dir}/${name}.gz
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND debian_gzipped ${debian_dir}/${name}.gz)
endforeach()
add_custom_target(debian_files ALL DEPENDS ${debian_gzipped})
install(FILES ${debian_dir}/iskarn.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${debian_dir}/iskarn-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
        COMPONENT server)
# Each package has its own copyright file, changelog and lintian overrides (the tags lintian
# gives it that are known, and why they stand).
foreach(package iskarn iskarn-server)
  set(component game)
  set(overrides lintian-overrides)
  if(package STREQUAL "iskarn-server")
    set(component server)
    set(overrides lintian-overrides-server)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${debian_dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${overrides}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component})
endforeach()
# The server as a system service, and nginx in front of it as an example (of one instance, and
# of several): a site of nginx needs the host's name and certificate before it can be enabled.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/iskarn-server.service
        DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nginx-iskarn.conf
              ${PROJECT_SOURCE_DIR}/packaging/nginx-iskarn-instances.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/iskarn-server/examples COMPONENT server)

# The browser site that make web assembles, so that a machine can serve the game to browsers
# from /usr/share/iskarn/web; make package builds it first and names it here. Its files' .gz and
# .br copies come with it, for a server that sends them as they are (nginx's gzip_static).
set(ISKARN_WEB_SITE "" CACHE PATH "The assembled browser site (make web) the package ships")
if(NOT EXISTS "${ISKARN_WEB_SITE}/index.html" OR NOT EXISTS "${ISKARN_WEB_SITE}/iskarn.wasm")
  message(FATAL_ERROR "The Debian package ships the browser site: build it with make web and "
                      "name it with -DISKARN_WEB_SITE (make package does both).")
endif()
install(DIRECTORY ${ISKARN_WEB_SITE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/iskarn/web)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME iskarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ISKARN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ISKARN_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME iskarn)
set(CPACK_COMPONENT_GAME_DESCRIPTION "fantasy role-playing game for the text screen
A single-player role-playing game played entirely from the keyboard on a
text screen of 80 columns by 25 rows, in a terminal or in a window of its
own. Name a character, choose one of five character types and walk the path
through the land of OSBEORHT, its forest, its swamp and its lake, to the
temple, the lair and the six floors of the castle. Fight its monsters in
timed melee, cast three spells, and gather gold, gems, the ISKARN and its
six stones. A chronicle keeps the characters who died or were saved.")
# The window host draws its cells with GNU Unifont's glyphs, read from the unifont package.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS unifont)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME iskarn-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "game server for The ISKARN, played in the browser
Serves The ISKARN to browsers: its page, and games of the game's own programs
played and watched over WebSockets, each in a process tree and on a game disk
of its own, in a sandbox (resource limits, Landlock, a system call
allowlist). Games in progress are kept on disk and go on after a restart of
the server. Players may keep accounts, their chronicles and a hall of fame,
in SQLite or in PostgreSQL, and several instances may share the games
through PostgreSQL and Redis. A systemd unit runs it behind a web server that
ends TLS, of which nginx sites are given as examples.")
# The site and the game disks' texts are the game package's.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "iskarn (= ${ISKARN_DEBIAN_VERSION})")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
include(CPack)
