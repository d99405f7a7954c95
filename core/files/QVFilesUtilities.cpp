#include "core/files/QVFilesUtilities.h"

QVFilesUtilities& QVFilesUtilities::sharedControl()
{
    static QVFilesUtilities shared;
    return shared;
}
