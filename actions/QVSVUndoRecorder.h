#pragma once
#include "actions/QVSVFileOps.h"

#include <QList>
#include <QString>

// One undo level of a result window for its move engine: the entries of the last move or copy job
// that did something, newest first. Touched on the main thread only.
struct QVSVUndoEntry {
    enum class Kind { Moved, Copied, CreatedFolder };
    Kind kind = Kind::Moved;
    pl::EncodedPath oldPath;      // Moved: where the item was (a folder's path ends in "/")
    pl::EncodedPath currentPath;  // where the item, the copy or the created folder is now
    actions::ItemIdentity identity;  // of the item at currentPath, checked before anything is undone
    QString aliasText;    // Moved: the text of the link the job left at oldPath (empty: none)
    actions::CopyManifest copiedParts;  // Copied: every item the copy wrote, as it wrote it
};

class QVSVUndoRecorder {
public:
    bool isAvailable() const { return !entries_.isEmpty(); }
    QString actionName() const { return actionName_; }
    // Replaces the registered undo; a job that did nothing never calls this, so the earlier undo stays.
    void registerUndo(QList<QVSVUndoEntry> entries, const QString& actionName)
    {
        entries_ = std::move(entries);
        actionName_ = actionName;
    }
    // Takes the entries for a play-back; the undo is then gone (there is no redo).
    QList<QVSVUndoEntry> take()
    {
        actionName_.clear();
        return std::exchange(entries_, {});
    }
    void cleanupUndoMemory() { take(); }

private:
    QList<QVSVUndoEntry> entries_;
    QString actionName_;
};
