// The predefined colours, constant-initialised so other start-up code may use them.

#include "foundation/colour.h"

namespace QvSystem::QvColors {

// constinit makes the build fail if a component above 255 is entered here, since that path calls
// WarnLimited, which is not constexpr. The header's extern declarations give these const objects
// external linkage; without them each would be local to this file.
constinit const QvColor Black(0, 0, 0);
constinit const QvColor Blue(0, 0, 255);
// Red takes the lowest byte of the packed word: 175, 214, 255 with alpha 255 give 0xFFFFD6AF.
constinit const QvColor PaleBlue(175, 214, 255);
constinit const QvColor Tan(220, 175, 90);
constinit const QvColor Brown(175, 117, 89);
constinit const QvColor Peach(245, 175, 145);
constinit const QvColor Cyan(0, 255, 255);
constinit const QvColor Navy(0, 0, 128);
// 102 is 6 * 16 + 6, so GetText gives "#660000".
constinit const QvColor Maroon(102, 0, 0);
constinit const QvColor Teal(0, 128, 128);
constinit const QvColor DarkGreen(0, 128, 0);
constinit const QvColor DarkGrey(64, 64, 64);
constinit const QvColor Purple(128, 0, 128);
constinit const QvColor Rust(170, 85, 0);
constinit const QvColor DarkPurple(94, 0, 94);
constinit const QvColor DarkRed(170, 0, 0);
constinit const QvColor Raspberry(160, 0, 66);
constinit const QvColor LightRed(255, 76, 76);
constinit const QvColor Olive(128, 128, 0);
constinit const QvColor Gold(255, 220, 70);
// Full-intensity green; the CSS colour named green has 128 here, which is DarkGreen in this list.
constinit const QvColor Green(0, 255, 0);
constinit const QvColor SeaGreen(46, 139, 87);
constinit const QvColor Mint(152, 255, 179);
constinit const QvColor Grey(180, 180, 180);
constinit const QvColor Rose(255, 0, 101);
constinit const QvColor Periwinkle(160, 160, 255);
constinit const QvColor Khaki(184, 160, 66);
constinit const QvColor LightGreen(160, 255, 160);
constinit const QvColor LightGrey(191, 191, 191);
constinit const QvColor LightOrange(255, 140, 75);
constinit const QvColor LightMagenta(255, 140, 255);
constinit const QvColor Salmon(255, 124, 112);
constinit const QvColor Lime(170, 255, 0);
constinit const QvColor MediumMagenta(192, 0, 192);
constinit const QvColor Amber(255, 156, 0);
constinit const QvColor MediumBlue(112, 112, 255);
constinit const QvColor MediumBrown(140, 112, 76);
constinit const QvColor MediumGreen(140, 255, 140);
constinit const QvColor Coral(255, 112, 66);
constinit const QvColor Magenta(255, 0, 255);
// Green and blue at 112 make this paler than LightRed, which has 76.
constinit const QvColor MediumRed(255, 112, 112);
constinit const QvColor LightYellow(255, 255, 112);
constinit const QvColor DarkOlive(79, 70, 0);
constinit const QvColor GreyGreen(69, 94, 69);
constinit const QvColor Taupe(83, 76, 66);
constinit const QvColor Orange(255, 128, 0);
constinit const QvColor Stone(140, 140, 135);
constinit const QvColor DeepPink(255, 0, 128);
constinit const QvColor Pink(255, 171, 187);
constinit const QvColor BrightPurple(170, 0, 255);
constinit const QvColor Red(255, 0, 0);
constinit const QvColor OrangeRed(255, 69, 0);
constinit const QvColor SlateBlue(71, 71, 184);
constinit const QvColor SpringGreen(0, 250, 109);
constinit const QvColor OffWhite(240, 240, 235);
constinit const QvColor SkyBlue(58, 144, 255);
// Differs from White only in alpha: operator== tells the two apart, but GetText without its alpha
// argument gives the same text for both, so a round trip through that text comes back opaque.
constinit const QvColor Transparent(255, 255, 255, 0);
constinit const QvColor Violet(238, 130, 238);
// Equal to a default-constructed QvColor.
constinit const QvColor White(255, 255, 255);
constinit const QvColor Yellow(255, 255, 0);
constinit const QvColor PaleYellow(246, 246, 117);

}  // namespace QvSystem::QvColors
