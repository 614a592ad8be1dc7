#pragma once

// The application's reverse-DNS identifier. It prefixes the Secret Service items, the labels of
// the local-network queues and the tip products; the companion app relies on the same value, so
// it never changes.
namespace wm {

inline constexpr char AppIdentifierPrefix[] = "org.wrenmantle.Wrenmantle";

} // namespace wm
