# Run by `cmake --install`: writes the desktop entry with the program of this prefix, which need not be
# on the PATH. Set before: sorvane_desktop_source, sorvane_bindir, sorvane_datadir (relative to the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${sorvane_bindir}/Sorvane")
# A quoted argument of a desktop entry escapes these four characters with a backslash.
foreach(special "\\" "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" program "${program}")
endforeach()
file(READ "${sorvane_desktop_source}" entry)
string(REPLACE "Exec=Sorvane " "Exec=\"${program}\" " entry "${entry}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${sorvane_datadir}/applications/org.sorvane.Sorvane.desktop")
message(STATUS "Installing: ${target}")
file(WRITE "${target}" "${entry}")
