// Images written as PCX files through the module's writer, in memory. Colours are never
// reduced: a data type that cannot hold the image's pixels exactly is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/core/image.h"

// The data types by the names q32pcx's --type gives them (truecolor24, hicolor16,
// indexed256, gray256, indexed16, blackwhite); 0 for another name.
int DesktopDataTypeNamed(const std::string &name);

// The data type chosen for an image when none is asked for: as q32pcx chooses from the
// image's form (1-bit blackwhite, grey gray256, a palette of 16 or fewer indexed16, else
// indexed256, RGB truecolor24); with indexWhenFits, RGB whose colours fit a palette
// gives indexed16 or indexed256.
int DesktopChosenDataType(const DesktopImage &image, bool indexWhenFits);

// The PCX file of the image in dataType (0: DesktopChosenDataType without indexWhenFits).
// The resolution is the image's, else 72 dpi. False with *error in English.
bool DesktopEncode(const DesktopImage &image, int dataType, std::vector<uint8_t> *file,
                   std::string *error);
