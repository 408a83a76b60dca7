#pragma once

// The event interfaces of other shapes that the double's modes give it (penvoxdouble.h): a
// custom interface and a dual one, each of the thirteen events. widl cannot write either beside
// the double's dispinterfaces without warnings, so they live in a type library made in memory,
// which also holds a coclass naming the one a mode uses as its default source.

struct _GUID;
struct ITypeInfo;

namespace penvoxdouble {

// The interfaces' own ids.
extern const _GUID kCustomEventsIid;
extern const _GUID kDualEventsIid;

// The coclass whose default source is the interface with this id (one of the two above), in
// the in-memory library, with a reference for the caller; null when it cannot be made.
ITypeInfo* shapeClassInfo(const _GUID& events);

} // namespace penvoxdouble
