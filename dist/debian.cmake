# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack's DEB generator (scripts/package.sh runs
# it): the files only the package holds, and its control fields. The
# version is project()'s; the dependencies on the libraries the programs
# link are computed from the binaries by dpkg-shlibdeps, and the package
# adds those of what they load at run time, which no binary names
# (SPOOLWRIGHT_DEBIAN_LOADED, from scripts/packages.sh).

set(SPOOLWRIGHT_DEBIAN_LOADED "" CACHE STRING
    "The packages of what the programs load at run time, comma-separated (scripts/packages.sh)")

# The changelog's time is the last commit's when scripts/package.sh sets
# SOURCE_DATE_EPOCH (string(TIMESTAMP) honours it), so that building the
# same commit again gives the same package.
string(TIMESTAMP SPOOLWRIGHT_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)
# The package's version has no Debian revision (the one version is
# project()'s), which makes it a native package: its changelog, in Debian's
# format, is then changelog.gz (changelog.Debian.gz is for a package of
# someone else's sources, beside their own changelog.gz).
configure_file(changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz ${doc_dir}/NEWS.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${doc_dir}/changelog > ${doc_dir}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/NEWS > ${doc_dir}/NEWS.gz
  DEPENDS ${doc_dir}/changelog ${PROJECT_SOURCE_DIR}/NEWS
  VERBATIM)
add_custom_target(spoolwright_debian_docs ALL DEPENDS ${doc_dir}/changelog.gz ${doc_dir}/NEWS.gz)
install(FILES copyright ${doc_dir}/changelog.gz ${doc_dir}/NEWS.gz DESTINATION share/doc/spoolwright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spoolwright)
set(CPACK_PACKAGE_VENDOR Kelvane)
set(CPACK_PACKAGE_CONTACT "Kelvane <spoolwright@kelvane.invalid>")
# The install rules see the real prefix (/usr) and stage under DESTDIR: the
# menu entry names /usr/bin/spoolwright, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${SPOOLWRIGHT_DEBIAN_LOADED}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS pavucontrol)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record cassettes and LPs into one WAV file per track")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Spoolwright is a desktop wizard that records a cassette tape or an LP from
the sound card's input, through PulseAudio or PipeWire, and cuts the
recording into one WAV file per track. It leads through connecting the
player, setting the level with a live meter, recording one side or both,
and placing the track marks on the waveform, or finding the silences
between the songs.
.
Its output program, spoolwright-save, names the tracks (by hand, from the
sleeve's list or from MusicBrainz), tags them, and saves them as FLAC, WAV
or AIFF in the music library, from its window or from a script.")
include(CPack)
