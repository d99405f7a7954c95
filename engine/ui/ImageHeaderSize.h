#pragma once

// Lets the photo criteria read an image's pixel size from its header (Qt's image readers) when its
// metadata has none. Called once at start-up by a program with windows.
void installImageHeaderSizeReader();
