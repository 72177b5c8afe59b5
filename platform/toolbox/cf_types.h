// Reference types of the old platform's object layer, for declarations that pass them through
// (printing, text engine, controls).
//
// This layer has no object runtime. A CFStringRef points at NUL-terminated UTF-8 text that its
// maker keeps alive. A CFArrayRef points at a plain list of values; an array a caller makes (for
// example on the stack, `__CFArray contexts{{CFSTR("...")}}`) is the caller's, and an array a call
// hands out belongs to the object that handed it out and lives as long as that object.
#pragma once

#include <cstddef>
#include <vector>

struct __CFString;
struct __CFArray {
    std::vector<const void*> values;
};
using CFTypeRef = const void*;
using CFStringRef = const __CFString*;
using CFArrayRef = const __CFArray*;
using CFIndex = long;

// A constant string of this layer: the text itself.
inline CFStringRef CFSTR(const char* text) {
    return reinterpret_cast<CFStringRef>(text);
}

inline CFIndex CFArrayGetCount(CFArrayRef array) {
    return array ? CFIndex(array->values.size()) : 0;
}

// The value at index, or null outside the array.
inline const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    if (!array || index < 0 || std::size_t(index) >= array->values.size()) return nullptr;
    return array->values[std::size_t(index)];
}

namespace q7n {

// The UTF-8 text of a string of this layer; "" for a null string.
inline const char* cfText(CFStringRef string) {
    return string ? reinterpret_cast<const char*>(string) : "";
}

} // namespace q7n
