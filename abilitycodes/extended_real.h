// Reals with the precision of the x87 extended format (a 64-bit significand,
// rounding to nearest with ties to even), computed in software so that every
// platform derives the same skill parameters: reading a real's text, adding,
// storing to single precision and rounding to an integer.
#ifndef ABILITYCODES_EXTENDED_REAL_H_
#define ABILITYCODES_EXTENDED_REAL_H_

#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>

namespace abilitycodes {

static_assert(std::numeric_limits<float>::is_iec559,
              "abilitycodes needs IEEE 754 single precision");

// A finite real: (-1)^negative * significand * 2^(exponent - 63), where the
// significand's top bit is set, or a zero of either sign (significand 0,
// exponent 0). Every value has one representation, so == compares values
// and the signs of zeros.
//
// The extended format's range (exponents -16445 to 16383, with less
// precision below -16382) binds what ParseReal reads and where a sum's
// precision runs out at the small end. A sum beyond the largest extended
// value keeps its larger exponent where the x87 would hold an infinity; every
// use of it here fails as an infinity would.
class ExtendedReal {
 public:
  // Positive zero.
  constexpr ExtendedReal() = default;
  // The single's value, exactly. Infinities and NaNs, which no reading
  // gives, are held beyond the single range.
  explicit ExtendedReal(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
    negative_ = (bits >> 31) != 0;
    // A normal single's 24 bits, with the top one implied, fill the top of
    // the significand; a subnormal's fraction counts in units of 2^-149.
    if (biased != 0) [[likely]] {
      significand_ = std::uint64_t{(bits & 0x7FFFFFu) | 0x800000u} << 40;
      exponent_ = biased - 127;
    } else {
      *this = FromScaledInteger(negative_, bits & 0x7FFFFFu, -149);
    }
  }

  // (-1)^negative * magnitude * 2^power_of_two, exactly.
  [[nodiscard]] static ExtendedReal FromScaledInteger(bool negative, std::uint64_t magnitude,
                                                      std::int32_t power_of_two);

  [[nodiscard]] bool negative() const { return negative_; }
  [[nodiscard]] std::uint64_t significand() const { return significand_; }
  // The power of two of the significand's top bit.
  [[nodiscard]] std::int32_t exponent() const { return exponent_; }
  [[nodiscard]] bool IsZero() const { return significand_ == 0; }

  [[nodiscard]] ExtendedReal operator-() const {
    ExtendedReal result = *this;
    result.negative_ = !negative_;
    return result;
  }

  friend bool operator==(const ExtendedReal&, const ExtendedReal&) = default;

 private:
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  bool negative_ = false;
};

// The exponents of the extended format: the largest, and the smallest with
// the full 64-bit precision.
inline constexpr std::int32_t kExtendedMaxExponent = 16383;
inline constexpr std::int32_t kExtendedMinNormalExponent = -16382;

// a + b rounded once to the extended precision. A zero sum is +0 unless
// both are -0.
[[nodiscard]] ExtendedReal Sum(ExtendedReal a, ExtendedReal b);

[[nodiscard]] inline ExtendedReal operator+(ExtendedReal a, ExtendedReal b) { return Sum(a, b); }
[[nodiscard]] inline ExtendedReal operator-(ExtendedReal a, ExtendedReal b) { return Sum(a, -b); }

// A real's text: optional leading spaces, at most one sign, digits with an
// optional "." and fraction digits (at least one digit or the "."), an
// optional exponent ("e"/"E", optional sign, digits taken while the exponent
// is below 500; no digits means 0), optional trailing spaces, then the end
// (a NUL ends the text). "." is the only decimal separator. The result is
// the exact decimal value rounded to the extended format, except that a
// value within about 2^-126 of its own size from a rounding boundary may
// round to the other neighbour. Anything else, and a value beyond the
// extended range, raises ConvertError "'<text>' is not a valid floating
// point value".
[[nodiscard]] ExtendedReal ParseReal(std::u16string_view text);

// The value rounded to single precision (to nearest, ties to even). A value
// that rounds beyond the largest finite single raises FloatOverflowError
// "Floating point overflow"; a value too small becomes a subnormal or zero.
[[nodiscard]] float StoreSingle(ExtendedReal value);

// The integer nearest to x, ties to the even one. A result outside the
// 64-bit signed range raises FloatInvalidError "Invalid floating point
// operation".
[[nodiscard]] std::int64_t RoundHalfEven(ExtendedReal x);

// The next whole number away from zero when x has a fractional part, x
// itself otherwise; the same range rule as RoundHalfEven, then reduced to
// the low 32 bits as a signed number.
[[nodiscard]] std::int32_t CeilAway(ExtendedReal x);

}  // namespace abilitycodes

#endif  // ABILITYCODES_EXTENDED_REAL_H_
