# Run by `cmake --install`: lists the files that are Sorvane's own in the folder its programs are
# installed in, so that the updater replaces only those when that folder holds other programs too
# (a prefix's bin/). One path a line, relative to the prefix. Set before: sorvane_bindir, sorvane_datadir.
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${sorvane_datadir}/sorvane/install-manifest")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${sorvane_bindir}/Sorvane\n${sorvane_bindir}/QVUpdate\n")
