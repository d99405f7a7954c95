#pragma once
#include "engine/lookalike/PictureFingerprint.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// Fingerprints pictures in child processes ("sorvane-picture-hasher", installed beside the program), one
// per core, so that a reader that crashes, loops or eats the memory costs one picture and never the
// search. A child that gives no answer within its time is killed, its picture counted as too slow, and a
// new child takes the pictures after it.
namespace lookalike {

struct PoolBounds {
    int waitMsPerPicture = kWaitMsPerPicture;
    unsigned children = 0;  // 0: one per core
    QString program;        // the children's program; empty: hasherProgramPath()
};

// Whether the caller gave up: asked from the pool's threads.
using StopAsked = std::function<bool()>;

// One fingerprint per path, in their order. A stop leaves the pictures not reached unreadable.
std::vector<PictureFingerprint> fingerprintPictures(const std::vector<QByteArray>& nativePaths, const PoolBounds& bounds = {},
                                                    const StopAsked& stopped = {});

// The program the children run: beside this one, else the build tree's.
QString hasherProgramPath();

}  // namespace lookalike
