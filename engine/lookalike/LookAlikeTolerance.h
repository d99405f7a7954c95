#pragma once
#include <QString>

// How far two pictures may differ and still look alike: in bits of their perceptual hashes.
namespace lookalike {

enum class Tolerance { exactLook = 1, close = 2, loose = 3 };
inline constexpr Tolerance kDefaultTolerance = Tolerance::close;

int hashRadius(Tolerance tolerance);
// The same for the fine hashes (255 bits).
int fineRadius(Tolerance tolerance);
// How much of a side a crop may cut and the pictures still look alike, and how far they may differ in
// their worst place once laid on each other (AlignedComparison.h).
int cropPercent(Tolerance tolerance);
float misfitLimit(Tolerance tolerance);
// From a stored code; an unknown one gives the default.
Tolerance toleranceFromCode(int code);
// "exact", "close", "loose": the words of the command line.
bool toleranceFromWord(const QString& word, Tolerance* tolerance);

}  // namespace lookalike
