#pragma once
#include "engine/records/EngineTrees.h"
#include "platform/catalog.h"
#include "platform/fileref.h"

#include <QByteArray>
#include <cstdint>

// The work order of one walker thread: the folder to walk, its catalog information and name, its
// location label and the exclusion list of its location (the array stays owned by the search).
struct ThreadInfo {
    pl::FSRef ref;
    pl::CatalogInfo catInfo;
    QByteArray name;
    int16_t label = -1;
    ExcludedInfo excInfo;
};
