#pragma once
#include "core/files/QVDocumentTypes.h"
#include "core/files/QVFileKinds.h"
#include "core/files/QVFileReferences.h"
#include "core/files/QVFolderWalks.h"
#include "core/files/QVVolumes.h"

// The file utility object: kinds and type lists, references and paths, folder walks, volumes and
// icons, document types of applications. It keeps no state, so any number may exist: the shared one,
// and one made by each walker thread for its own use.
class QVFilesUtilities : public QVFileKinds,
                         public QVFileReferences,
                         public QVFolderWalks,
                         public QVVolumes,
                         public QVDocumentTypes {
public:
    QVFilesUtilities() = default;
    static QVFilesUtilities& sharedControl();
};
