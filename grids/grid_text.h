// Number text of the grid file formats, independent of the process locale: a comma-decimal
// LC_NUMERIC must not change what is written or how it is read back.

#ifndef QV_GRIDS_GRID_TEXT_H
#define QV_GRIDS_GRID_TEXT_H

#include <string>
#include <string_view>

namespace QvSystem {

// A whole field as a real: leading blanks and tabs and one '+' allowed; after the number only
// blanks and tabs (then also line feeds). False and 0 otherwise.
bool QvGridTextToFloat(std::string_view text, float& value);
// printf's "%.6f" and "%.6e", without the locale.
std::string QvGridFixed6(double value);
std::string QvGridScientific6(double value);
// Right-aligns (width > 0) or left-aligns (width < 0) text in |width| characters.
std::string QvGridPad(const std::string& text, int width);

}  // namespace QvSystem

#endif  // QV_GRIDS_GRID_TEXT_H
