// The non-keyed object archive (the "typedstream" byte stream) for the value classes the system
// archives: dictionaries with string keys, arrays, strings, numbers, data, dates and the geometry
// values (NSValue of a point, size or rectangle) and images (NSImage, whose contents are the
// picture's TIFF bytes, counted as data's are) and RGB colours (NSColor: the kind 1, calibrated RGB, as
// "c", then red, green, blue and alpha as "ffff"; kind 2, device RGB, is read alike). The values are
// the property-list tree of property_list.h, so that an archive and a property list carry the same
// things.
//
// Stream layout: the header (streamer version 4, the signature "streamtyped" for little-endian or
// "typedstream" for big-endian numbers, system version 1000), then the root object. Every group of
// values is preceded by its type text ("@" object, "i" int, "q" long long, "d" double, "+" counted
// bytes, "*" C text, "[Nc]" N bytes); type texts and class names are shared strings, written once
// and referred to afterwards by number. Integers are one signed byte, or the tag 0x81 and 16 bits,
// 0x82 and 32 bits, 0x87 and 64 bits; reals the tag 0x83 and their 4 or 8 bytes. An object is the
// tag 0x84, its class (0x84, the name, the version, then the superclass chain ending in the nil tag
// 0x85, or a reference to a class seen before), its contents and the end tag 0x86.
//
// Numbers are written as NSNumber of type 'c' (Booleans), 'i' or 'q' (integers) and 'd' (reals);
// dates as NSDate (seconds since 2001); geometry values as NSValue of the 64-bit Core Graphics
// structures "{CGPoint=dd}", "{CGSize=dd}" and "{CGRect={CGPoint=dd}{CGSize=dd}}" (read also from
// the 32-bit "_NS" structures of floats); dictionary entries in key order. Writing, reading back and
// writing again gives the same bytes. Damaged input (truncated, wrong lengths, an unknown class,
// nesting deeper than kMaxDepth, a dictionary key that is no string) gives no value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/system/property_list.h"

namespace q7n::typedstream {

// Objects inside objects deeper than this are refused as damaged input.
inline constexpr int kMaxDepth = 64;

std::vector<std::uint8_t> archive(const plist::Value& root);
std::optional<plist::Value> unarchive(std::span<const std::uint8_t> bytes);

} // namespace q7n::typedstream
