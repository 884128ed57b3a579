# Read by cpack: a Debian package belongs in the games layout, which tools/deb.sh configures.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_TAZZLE_INSTALL_BINDIR STREQUAL "games")
  message(WARNING "This build installs the game into ${CPACK_TAZZLE_INSTALL_BINDIR}/, not games/; "
                  "tools/deb.sh builds the package in the Debian games layout.")
endif()
