// Opaque reference types of the old platform's object layer, for declarations that pass them
// through (printing, text engine). No object of these types exists yet; the layer that makes
// them gives them their bodies.
#pragma once

struct __CFString;
struct __CFArray;
using CFTypeRef = const void*;
using CFStringRef = const __CFString*;
using CFArrayRef = const __CFArray*;
