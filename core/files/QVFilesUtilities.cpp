/*
 * Builds the shared utility object on the first call and never destroys it.
 */
#include "core/files/QVFilesUtilities.h"

QVFilesUtilities& QVFilesUtilities::sharedControl()
{
    static QVFilesUtilities& shared = *new QVFilesUtilities;
    return shared;
}
