// The RGBA colour value of the style model: four bytes built from components limited to
// 255, written as and read from "#rrggbb" or "#rrggbbaa" text, and packed into one word.
// Also the library's predefined colour constants.

#ifndef QV_FOUNDATION_COLOUR_H
#define QV_FOUNDATION_COLOUR_H

#include <cstdint>
#include <string>

namespace QvSystem {

class QvColor {
 public:
  // Opaque white.
  constexpr QvColor() = default;
  // Components above 255 (a negative int passed in included) become 255, with one warning.
  constexpr QvColor(unsigned int red, unsigned int green, unsigned int blue)
      : QvColor(red, green, blue, 255) {}
  constexpr QvColor(unsigned int red, unsigned int green, unsigned int blue,
                    unsigned int alpha)
      : red_(Limit(red)), green_(Limit(green)), blue_(Limit(blue)), alpha_(Limit(alpha)) {
    if (red > 255 || green > 255 || blue > 255 || alpha > 255) WarnLimited();
  }
  // Opaque white with SetText applied.
  explicit QvColor(const std::string& text);

  // Sets all four components from "#" and two hexadecimal digits for each of red, green,
  // blue and optionally alpha. Any other text gives an error through the error handler
  // and false, and leaves the colour unchanged.
  bool SetText(const std::string& text);
  std::string GetText(bool withAlpha = false) const;

  // red + green * 2^8 + blue * 2^16 + alpha * 2^24.
  constexpr uint32_t GetPacked() const {
    return uint32_t{red_} | uint32_t{green_} << 8 | uint32_t{blue_} << 16 |
           uint32_t{alpha_} << 24;
  }

  constexpr uint8_t GetRed() const { return red_; }
  constexpr uint8_t GetGreen() const { return green_; }
  constexpr uint8_t GetBlue() const { return blue_; }
  constexpr uint8_t GetAlpha() const { return alpha_; }

  constexpr bool operator==(const QvColor& other) const = default;

 private:
  static constexpr uint8_t Limit(unsigned int component) {
    return component > 255 ? 255 : static_cast<uint8_t>(component);
  }
  static void WarnLimited();

  uint8_t red_ = 255;
  uint8_t green_ = 255;
  uint8_t blue_ = 255;
  uint8_t alpha_ = 255;
};

// The predefined colours: opaque, except Transparent (white with alpha 0).
namespace QvColors {
extern const QvColor Black, Blue, PaleBlue, Tan, Brown, Peach, Cyan, Navy, Maroon, Teal;
extern const QvColor DarkGreen, DarkGrey, Purple, Rust, DarkPurple, DarkRed, Raspberry;
extern const QvColor LightRed, Olive, Gold, Green, SeaGreen, Mint, Grey, Rose, Periwinkle;
extern const QvColor Khaki, LightGreen, LightGrey, LightOrange, LightMagenta, Salmon, Lime;
extern const QvColor MediumMagenta, Amber, MediumBlue, MediumBrown, MediumGreen, Coral;
extern const QvColor Magenta, MediumRed, LightYellow, DarkOlive, GreyGreen, Taupe, Orange;
extern const QvColor Stone, DeepPink, Pink, BrightPurple, Red, OrangeRed, SlateBlue;
extern const QvColor SpringGreen, OffWhite, SkyBlue, Transparent, Violet, White, Yellow;
extern const QvColor PaleYellow;
}  // namespace QvColors

}  // namespace QvSystem

#endif
