include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
# What `cmake --install` puts under the prefix: the programs, the assets, the man pages, the
# system service, the desktop entry with its icon and the AppStream metadata. The Debian
# packages (scripts/package.sh) split exactly this between lobrana-server, lobrana and
# lobrana-common.
include(GNUInstallDirs)

install(TARGETS lobrana lobrana-server lobrana-reg kamera RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The history's report tool goes with the server where the build has it.
if(TARGET lobrana-report)
  install(TARGETS lobrana-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/man/lobrana-report.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lobrana/assets OPTIONAL)
install(FILES docs/man/lobrana.1 docs/man/lobrana-server.1 docs/man/lobrana-reg.1
              docs/man/lobrana-devsim.1 docs/man/kamera.1 docs/man/lobrana-ticket.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The service and the desktop entry name the program by its installed path, known only when
# installing (--prefix may differ from the configured prefix).
install(CODE "
  set(LOBRANA_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  foreach(file lobrana.service lobrana.desktop)
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/\${file}.in\"
                   \"${PROJECT_BINARY_DIR}/packaging/\${file}\" @ONLY)
  endforeach()")
install(FILES ${PROJECT_BINARY_DIR}/packaging/lobrana.service DESTINATION lib/systemd/system)
install(FILES ${PROJECT_BINARY_DIR}/packaging/lobrana.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/lobrana.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/cz.lobrana.Lobrana.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
