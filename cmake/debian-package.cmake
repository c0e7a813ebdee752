# The Debian package, built by scripts/build-deb.sh with CPack's DEB
# generator: mailwax, mailwax-install, mailwax-mm, the front in
# /usr/libexec/mailwax/, the manual pages, the copyright file, the
# changelog, and the README, whose "Setting up on Linux" is the setup guide.
install(FILES docs/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The picture the README shows, where its link leads beside it.
install(FILES docs/menu.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES docs/debian/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog.Debian)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mailwax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "mailwax maintainers <maintainers@users.noreply.c-seed-a52d55ba.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PGP menu for replies written in an offline mail reader")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "mailwax is run by a Blue Wave-style offline mail reader as the editor of a
reply. From a one-screen menu you edit the reply in your own editor,
clear-sign it, encrypt it for a recipient, post your public key, or lift a
PGP block quoted into the reply out of its quote prefixes to decrypt it,
verify it or import its key. GnuPG does the PGP work, through a front that
takes PGP 2.x's command forms. mailwax-install writes the configuration;
mailwax --check tells whether a folder is set up as mailwax needs it;
mailwax-mm runs mailwax as the editor of the MultiMail reader.")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# gnupg does the work; the libraries come from dpkg-shlibdeps. The editor is
# the user's choice, so it is only suggested.
set(CPACK_DEBIAN_PACKAGE_DEPENDS gnupg)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# MultiMail is the reader mailwax-mm serves; a Blue Wave reader needs none.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nano | editor, multimail")
# Programs stripped, manual pages, the changelog and the README compressed, as Debian's
# policy wants them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-staging.cmake)
set(CPACK_MAILWAX_STRIP ${CMAKE_STRIP})
include(CPack)
