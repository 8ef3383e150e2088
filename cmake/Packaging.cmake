# Installation as a Debian administration tool, and the package: scripts/package.sh runs
# `cpack -G DEB` on the build folder. The tool lives in a folder of its own below lib/ with a
# command in bin/ that goes through pkexec; the restart program travels inside the tool. The
# menu entry, icons, AppStream data and the polkit policy go to the usual shared folders.
include(GNUInstallDirs)

# `cmake --install` and cpack take what the tool target built; they build nothing themselves.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VIMO_PACKAGE_NAME vimoduxverktyg)
# The tool's own version, as its window shows it (four parts, the build number last).
set(VIMO_PACKAGE_VERSION "${PROJECT_VERSION}.${VIMO_BUILD_NUMBER}")
set(VIMO_PACKAGE_MAINTAINER "Kestrova <dux@kestrova.invalid>" CACHE STRING
    "Maintainer field of the Debian package: name and mail address")
set(VIMO_TOOL_DIR lib/${VIMO_PACKAGE_NAME})
set(VIMO_APP_ID se.kestrova.VimoDuxVerktyg)
set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS VimoDuxVerktyg RUNTIME DESTINATION ${VIMO_TOOL_DIR})
install(PROGRAMS ${packaging_src}/${VIMO_PACKAGE_NAME} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The menu entry and the policy name installed paths, which are known only at install time (a
# package is installed below a staging folder with the prefix /usr).
install(CODE "
  set(VIMO_TOOL_PATH \"\${CMAKE_INSTALL_PREFIX}/${VIMO_TOOL_DIR}/VimoDuxVerktyg\")
  set(VIMO_COMMAND_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${VIMO_PACKAGE_NAME}\")
  configure_file(\"${packaging_src}/${VIMO_APP_ID}.desktop.in\"
                 \"${packaging_out}/${VIMO_APP_ID}.desktop\" @ONLY)
  configure_file(\"${packaging_src}/se.kestrova.vimoduxverktyg.policy.in\"
                 \"${packaging_out}/se.kestrova.vimoduxverktyg.policy\" @ONLY)
")
install(FILES ${packaging_out}/${VIMO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_out}/se.kestrova.vimoduxverktyg.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
foreach(size 48 128 256)
  install(FILES ${packaging_src}/icons/${size}x${size}/apps/${VIMO_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

string(TIMESTAMP VIMO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${packaging_src}/${VIMO_APP_ID}.metainfo.xml.in
               ${packaging_out}/${VIMO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${packaging_out}/${VIMO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's documentation: the copyright file, and the changelog and manual page compressed as
# Debian wants them (gzip -9, no name or time stamp inside).
string(TIMESTAMP VIMO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${packaging_src}/changelog.in ${packaging_out}/changelog @ONLY)
install(FILES ${packaging_src}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VIMO_PACKAGE_NAME})
install(CODE "
  execute_process(COMMAND gzip -9nkf \"${packaging_out}/changelog\" COMMAND_ERROR_IS_FATAL ANY)
  file(COPY \"${packaging_src}/${VIMO_PACKAGE_NAME}.1\" DESTINATION \"${packaging_out}\")
  execute_process(COMMAND gzip -9nf \"${packaging_out}/${VIMO_PACKAGE_NAME}.1\" COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VIMO_PACKAGE_NAME})
install(FILES ${packaging_out}/${VIMO_PACKAGE_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VIMO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${VIMO_PACKAGE_VERSION})
# Installed below a staging folder with the prefix /usr, so that the install rules see /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${VIMO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binaries do not show: the SQL Server driver and its manager, Qt's Swedish texts
# (qt_sv.qm), and pkexec for the administrator's password.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbcinst, tdsodbc, qt6-translations-l10n, pkexec")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration tool of the Dux lab-management system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vimo Verktyg is the tool with which a dental-technician lab's administrator
looks after the Dux system: the SQL Server connection settings, the register
of labs, the download of a new program version into the files database, the
upgrade of every lab's database and the update of this computer's program
files. Its texts are Swedish.
.
The tool changes folders that the whole machine shares, so its menu entry
asks for the administrator's password through pkexec.")
include(CPack)
