#pragma once
#include "engine/lookalike/AlignedComparison.h"
#include "engine/lookalike/LookAlikeTolerance.h"
#include "engine/lookalike/PerceptualHash.h"

#include <cstdint>
#include <vector>

// Groups pictures whose hashes, in some turn or mirror, lie within the tolerance's radius. The pictures
// are taken in their order: each joins the group of the first earlier one that leads a group and looks
// like it (the closest of them), else leads a group of its own, so that a chain of small differences
// never puts two pictures that look nothing alike together. Each picture's hash is indexed by bands: two
// hashes within the radius agree within two bits on at least one band, so a picture meets only the few
// whose band is near one of its own, never every other picture. With the fine hashes given, a candidate
// must be near in those too; with the thumbnails given, it must also match when the two are laid on each
// other (AlignedComparison.h), the nearest candidates tried first.
namespace lookalike {

// Groups of two or more, each as places in `hashes` in increasing order, the groups in the order of their
// first place.
std::vector<std::vector<uint32_t>> groupLookAlikes(const std::vector<DihedralHashes>& hashes, Tolerance tolerance,
                                                   const std::vector<DihedralFineHashes>* fine = nullptr,
                                                   const std::vector<Thumbnail>* thumbnails = nullptr);

}  // namespace lookalike
