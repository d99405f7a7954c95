#pragma once
#include "engine/lookalike/LookAlikeTolerance.h"
#include "engine/lookalike/PerceptualHash.h"

#include <cstdint>
#include <vector>

// Groups pictures whose hashes, in some turn or mirror, lie within the tolerance's radius, and the
// pictures that look like those (the groups are the connected sets). Each picture's hash is indexed by
// bands: two hashes within the radius agree within two bits on at least one band, so a picture meets only
// the few whose band is near one of its own, never every other picture.
namespace lookalike {

// Groups of two or more, each as places in `hashes` in increasing order, the groups in the order of their
// first place.
std::vector<std::vector<uint32_t>> groupLookAlikes(const std::vector<DihedralHashes>& hashes, Tolerance tolerance);

// The least distance between a's hashes and b as it is.
int dihedralDistance(const DihedralHashes& a, const DihedralHashes& b);

}  // namespace lookalike
