#pragma once

// Qt 6.4 reads a container's child by index without checking the index, so an assistive tool that
// counts a window's children and then asks for one reads past the list when a child went meanwhile,
// and the program crashes. Plain containers and scroll areas (QWidget, QFrame, QScrollArea and our own
// classes built on them) get an interface that checks the index; everything else keeps Qt's own.
namespace pl {

void installCheckedAccessibleContainers();

}  // namespace pl
