# Installation and Debian packages.
#   cmake --install build/release --prefix P     the programs in P/bin, the game's data in
#                                                 P/share/velmora, the server's in P/share/velmora-server
#   tools/package-deb.sh                          the velmora and velmora-server packages
# The programs find their data beside themselves (../share/NAME), so a prefix can be moved.
include(GNUInstallDirs)

set(VELMORA_PACKAGING ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
# Debian's packages follow its games policy (the program in /usr/games, its data in
# /usr/share/games/velmora); a plain prefix keeps everything in bin/ and share/velmora.
set(VELMORA_GAME_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Folder of the game's program, under the prefix")
set(VELMORA_GAME_DATADIR ${CMAKE_INSTALL_DATADIR}/velmora CACHE STRING "Folder of the game's data, under the prefix")
set(VELMORA_GEN ${CMAKE_CURRENT_BINARY_DIR}/installed)

# Manual pages from the programs' own --help (tools/manpage.cmake).
function(velmora_manpage target section summary)
  set(out ${VELMORA_GEN}/man/${target}.${section})
  add_custom_command(OUTPUT ${out}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_GEN}/man
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DNAME=${target} -DSECTION=${section}
      "-DSUMMARY=${summary}" -DVERSION=${PROJECT_VERSION} "-DSEE_ALSO=${ARGN}" -DOUT=${out}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/manpage.cmake
    DEPENDS ${target} ${CMAKE_CURRENT_SOURCE_DIR}/tools/manpage.cmake ${CMAKE_CURRENT_SOURCE_DIR}/data/settings.json
    COMMENT "Writing the manual page ${target}(${section})" VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VELMORA_GENERATED ${out}.gz)
endfunction()

velmora_manpage(velmora 6 "three-lane endless runner game" "velmora-server(8)")
velmora_manpage(velmora-server 8 "score, leaderboard, ad and promotion server of the game" "velmora(6)")
if(TARGET velmora-draw-server-art)
  velmora_manpage(velmora-draw-server-art 1 "draw the pictures of a velmora-server data folder" "velmora-server(8)")
endif()

# The server's sample settings: the service's own lines, then every other option of its --help.
add_custom_command(OUTPUT ${VELMORA_GEN}/velmora-server.conf
  COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:velmora-server> -DTEMPLATE=${VELMORA_PACKAGING}/velmora-server.conf.in
    -DOUT=${VELMORA_GEN}/velmora-server.conf -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/sample-config.cmake
  DEPENDS velmora-server ${VELMORA_PACKAGING}/velmora-server.conf.in ${CMAKE_CURRENT_SOURCE_DIR}/tools/sample-config.cmake
  COMMENT "Writing the sample velmora-server.conf" VERBATIM)
set_property(GLOBAL APPEND PROPERTY VELMORA_GENERATED ${VELMORA_GEN}/velmora-server.conf)

# The changelog, compressed without a time stamp so that builds give the same bytes.
add_custom_command(OUTPUT ${VELMORA_GEN}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_GEN}
  COMMAND ${CMAKE_COMMAND} -E copy ${VELMORA_PACKAGING}/changelog ${VELMORA_GEN}/changelog
  COMMAND gzip -9nf ${VELMORA_GEN}/changelog
  DEPENDS ${VELMORA_PACKAGING}/changelog VERBATIM)
set_property(GLOBAL APPEND PROPERTY VELMORA_GENERATED ${VELMORA_GEN}/changelog.gz)

# The application icon, drawn by our own tool at every size the desktop asks for.
if(VELMORA_DESKTOP)
  add_executable(velmora-draw-icon tools/icon/DrawIcon.cpp)
  target_compile_options(velmora-draw-icon PRIVATE ${VELMORA_WARNINGS})
  target_link_libraries(velmora-draw-icon PRIVATE PkgConfig::STB)
  set(VELMORA_ICON_SIZES 64x64 128x128 256x256)
  set(icons ${VELMORA_GEN}/icons/scalable/velmora.svg)
  foreach(size ${VELMORA_ICON_SIZES})
    list(APPEND icons ${VELMORA_GEN}/icons/${size}/velmora.png)
  endforeach()
  add_custom_command(OUTPUT ${icons} COMMAND velmora-draw-icon ${VELMORA_GEN}/icons DEPENDS velmora-draw-icon VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VELMORA_GENERATED ${icons})
  foreach(size ${VELMORA_ICON_SIZES} scalable)
    install(DIRECTORY ${VELMORA_GEN}/icons/${size}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
      COMPONENT game)
  endforeach()
endif()
get_property(generated GLOBAL PROPERTY VELMORA_GENERATED)
add_custom_target(velmora_installed_files ALL DEPENDS ${generated})

# The game.
install(TARGETS velmora RUNTIME DESTINATION ${VELMORA_GAME_BINDIR} COMPONENT game)
install(DIRECTORY data/ DESTINATION ${VELMORA_GAME_DATADIR} COMPONENT game PATTERN server EXCLUDE)
install(FILES ${VELMORA_PACKAGING}/com.quenvo.velmora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT game)
install(FILES ${VELMORA_GEN}/man/velmora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

# The server, its sample data folder and the tool that draws the sample's pictures.
install(TARGETS velmora-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(FILES ${VELMORA_GEN}/man/velmora-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
if(TARGET velmora-draw-server-art)
  install(TARGETS velmora-draw-server-art RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${VELMORA_GEN}/man/velmora-draw-server-art.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT server)
endif()
# A server run from the source tree leaves its scores and analytics there: not part of the sample.
install(DIRECTORY data/server/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora-server COMPONENT server
  PATTERN "scores.db*" EXCLUDE PATTERN "replays.db*" EXCLUDE PATTERN "analytics.ndjson*" EXCLUDE)

foreach(component game server)
  if(component STREQUAL "game")
    set(doc velmora)
  else()
    set(doc velmora-server)
  endif()
  install(FILES ${VELMORA_PACKAGING}/copyright ${VELMORA_GEN}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${doc}
    COMPONENT ${component})
endforeach()
install(FILES ${VELMORA_GEN}/velmora-server.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora-server/examples
  COMPONENT server)

# The desktop entry, the unit and the settings file name the installed paths, known only when
# installing (the prefix of `cmake --install --prefix` or the package's /usr). /usr's settings
# live in /etc.
set(VELMORA_INSTALL_PATHS "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\")
    set(SYSCONFDIR /etc)
  else()
    set(SYSCONFDIR \"\${prefix}/etc\")
  endif()
  set(BINDIR \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
  set(DATADIR \"\${prefix}/${CMAKE_INSTALL_DATADIR}\")
  set(GAME_BINDIR \"\${prefix}/${VELMORA_GAME_BINDIR}\")")
install(CODE "${VELMORA_INSTALL_PATHS}
  configure_file(\"${VELMORA_PACKAGING}/velmora.desktop.in\" \"${VELMORA_GEN}/velmora.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE FILES \"${VELMORA_GEN}/velmora.desktop\")
" COMPONENT game)
install(CODE "${VELMORA_INSTALL_PATHS}
  configure_file(\"${VELMORA_PACKAGING}/velmora-server.service.in\" \"${VELMORA_GEN}/velmora-server.service\" @ONLY)
  file(INSTALL DESTINATION \"\${prefix}/lib/systemd/system\" TYPE FILE FILES \"${VELMORA_GEN}/velmora-server.service\")
  file(INSTALL DESTINATION \"\${SYSCONFDIR}/velmora-server\" TYPE FILE FILES \"${VELMORA_GEN}/velmora-server.conf\")
" COMPONENT server)

# Debian packages: one per component, their library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_SET_DESTDIR ON)  # the install code above sees the package's own prefix, /usr
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Quenvo)
set(CPACK_PACKAGE_CONTACT "Quenvo <packages@quenvo.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quenvo.com/velmora/)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# Not linked, so not found by dpkg-shlibdeps: the fonts the game draws its text with, the
# OpenGL and EGL libraries libepoxy opens when the window starts, and SDL2_mixer and libcurl,
# which the game opens itself once its first frame is shown (src/platform/desktop/MixerLibrary.h,
# src/platform/net/CurlLibrary.h; the versions are those it is built against).
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS
  "fonts-dejavu-core, libgl1, libegl1, libsdl2-mixer-2.0-0 (>= 2.6), libcurl4 (>= 7.85)")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri, xdg-utils")
set(CPACK_COMPONENT_GAME_DESCRIPTION "three-lane endless runner game
Your character runs down a city street laid out ahead of you as you go:
change lane, jump, roll and punch goons, collect coins and power-ups, and
spend the coins on upgrades, items and missions between runs. Plays with
the keyboard, the mouse or a touch screen, or a gamepad.")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME velmora-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "score, leaderboard and ad server for the Velmora game
Serves what the game asks of the outside: score posting and the
leaderboard, the ad network per placement, the cross-promotion, house ads
and their pictures, the update notice and analytics batches. Keeps scores
in SQLite or PostgreSQL. Comes with a sample data folder and a hardened
systemd service.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${VELMORA_PACKAGING}/deb/conffiles ${VELMORA_PACKAGING}/deb/postinst ${VELMORA_PACKAGING}/deb/prerm
  ${VELMORA_PACKAGING}/deb/postrm)
include(CPack)
