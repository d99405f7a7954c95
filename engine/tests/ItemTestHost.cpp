#include "engine/tests/ItemTestHost.h"

#include "core/files/QVFilesUtilities.h"

QVFilesUtilities& ItemTestHost::fileUtility() const
{
    return QVFilesUtilities::sharedControl();
}
