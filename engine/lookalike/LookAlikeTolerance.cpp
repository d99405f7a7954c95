/*
 * Maps a tolerance to its four limits, each widening from exactLook to loose, and turns stored
 * codes and typed words into a tolerance.
 */
#include "engine/lookalike/LookAlikeTolerance.h"

namespace lookalike {

int hashRadius(Tolerance tolerance)
{
    switch (tolerance) {
    case Tolerance::exactLook: return 4;
    case Tolerance::close: return 10;
    case Tolerance::loose: return 14;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it gets
    // the limit of close.
    return 10;
}

int fineRadius(Tolerance tolerance)
{
    switch (tolerance) {
    case Tolerance::exactLook: return 10;
    case Tolerance::close: return 48;
    case Tolerance::loose: return 64;
    }
    return 48;
}

int cropPercent(Tolerance tolerance)
{
    switch (tolerance) {
    case Tolerance::exactLook: return 0;
    case Tolerance::close: return 5;
    case Tolerance::loose: return 10;
    }
    return 5;
}

float misfitLimit(Tolerance tolerance)
{
    switch (tolerance) {
    case Tolerance::exactLook: return 0.05f;
    case Tolerance::close: return 0.12f;
    case Tolerance::loose: return 0.2f;
    }
    return 0.12f;
}

Tolerance toleranceFromCode(int code)
{
    // The range test relies on consecutive enumerators: 1 to 3 pass, 0 or 4 gives the default.
    if (code >= int(Tolerance::exactLook) && code <= int(Tolerance::loose))
        return Tolerance(code);
    return kDefaultTolerance;
}

bool toleranceFromWord(const QString& word, Tolerance* tolerance)
{
    // Outer spaces and case do not matter: " Loose " matches. An unknown word leaves *tolerance
    // untouched.
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("exact"))
        *tolerance = Tolerance::exactLook;
    else if (w == QLatin1String("close"))
        *tolerance = Tolerance::close;
    else if (w == QLatin1String("loose"))
        *tolerance = Tolerance::loose;
    else
        return false;
    return true;
}

}  // namespace lookalike
