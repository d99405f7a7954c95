#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/stat.h>

// Notes of the names a rename claims with an empty placeholder of its own (on a volume without the
// no-replace rename, see platform/renames.h), so that a job cut short between the claim and the rename
// (a kill, a crash, a pulled stick) leaves no empty item under the user's name for good: each note lies
// in the state folder ($XDG_STATE_HOME/Sorvane/claims), one small file per claim, written and synced
// before the claim, completed with the placeholder's identity once it stands and removed after the
// rename. The next start of either program removes each noted placeholder that is still empty and still
// the very item made, and nothing else. The claims folder is opened without following a link and only
// names of a note's form that are regular files of the user's own, of a note's size, are judged there;
// anything else is left as it is and logged. Notes are read without blocking (a named pipe never holds a
// reader), one judge holds a note at a time (across threads and processes) without waiting on another,
// and each volume's notes are judged on a thread of their own, so that a volume that does not answer holds
// up only its own.
namespace pl {

class ClaimNote {
public:
    // Notes the name about to be claimed at path (absolute, native bytes) for the item at sourcePath,
    // as it stands now. A note that cannot be written (a full or read-only home, a claims folder that is
    // a link) says why in error(): the name is then not claimed.
    ClaimNote(const QByteArray& path, bool isFolder, const QByteArray& sourcePath, const struct stat& source);
    // Removes the note unless left() kept it.
    ~ClaimNote();
    ClaimNote(const ClaimNote&) = delete;
    ClaimNote& operator=(const ClaimNote&) = delete;

    bool isWritten() const { return fd_ >= 0; }
    // Why the note could not be written (an errno value), 0 while it is.
    int error() const { return error_; }
    // The placeholder now holds the name: its identity is added to the note, synced. False (with
    // error() set) when it could not be: the claim is then to be given up.
    bool placed(const struct stat& placeholder);
    // The placeholder could not be removed: the note stays for the next start, and for a rename that
    // may take its place.
    void left();

private:
    QByteArray name_;
    int folderFd_ = -1;
    int fd_ = -1;
    int error_ = 0;
    bool kept_ = false;
};

// Notes an item set aside for a moment under a hidden name of its own (a case-only rename that the
// volume takes for no change goes through one): a job cut short meanwhile has it put back under its
// name (or the new one, when its own is taken) at the next start. Removed when it goes out of scope.
class AsideNote {
public:
    AsideNote(const QByteArray& hiddenPath, const QByteArray& originalPath, const QByteArray& newPath);
    ~AsideNote();
    AsideNote(const AsideNote&) = delete;
    AsideNote& operator=(const AsideNote&) = delete;

    bool isWritten() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    QByteArray name_;
    int folderFd_ = -1;
    int fd_ = -1;
    int error_ = 0;
};

// The hidden name an item set aside for a case-only rename takes begins so.
inline constexpr char kAsideNamePrefix[] = ".sorvane-case-";

// Removes the placeholders that jobs cut short left (their process no longer runs), each only while it
// is still the empty item noted, and the notes that are done with; a note whose volume is not mounted,
// or whose placeholder cannot be removed now, waits; an item set aside goes back under its name. Waits
// for each volume up to kClaimSweepWaitMs (one that does not answer is judged on, on its own thread).
// Answers how many placeholders went; those that could not be removed are added to left.
inline constexpr int kClaimSweepWaitMs = 5000;
int removeClaimLeftovers(QStringList* left = nullptr);

// Removes the placeholder a job cut short left at path (absolute, native bytes), when a note says so and
// it is still the empty item noted: a rename onto that name may then take its place. Answers whether
// it went.
bool takeNotedPlaceholder(const QByteArray& path);

// The placeholders that renames of this thread could not remove since the last call, taken once: the
// job that ran them names them in its result.
QStringList takeLeftPlaceholders();
void noteLeftPlaceholder(const QByteArray& path);

// A test seam: the claim road stops at a step, as a kill or a pulled volume would stop it there.
namespace claim_faults {
enum class Step {
    Noted,    // the note is written; nothing is claimed yet
    Claimed,  // the placeholder holds the name; its identity is not yet noted
    Placed,   // its identity is noted; the item is not yet renamed
    Renamed,  // the item is renamed over it; the note is not yet removed
    SetAside, // a case-only rename's item is under its hidden name
};
// The process kills itself at that step of its nth claim from now (1 for the next).
void killAt(Step step, int nth = 1);
// Called at each step, on the thread that claims.
void setHook(std::function<void(Step step, const QByteArray& path)> hook);
void clear();
void reach(Step step, const QByteArray& path);
}  // namespace claim_faults

}  // namespace pl
