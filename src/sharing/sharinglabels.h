#pragma once

// The fixed ASCII labels that sharing mixes into key derivation and associated data. Each is one
// constant for the whole system and for every peer that seals or opens what we do: changing one
// makes every existing box, chunk, manifest and recovery vault unreadable. docs/sharing.md
// lists them and carries a worked example that the tests check against this code.
namespace wm::SharingLabels {

// HKDF info of the key two sharing identities share (21 bytes).
inline constexpr char pairKey[] = "wrenmantle-sharing-v1";
// Associated data prefix of a file chunk: label + message id + "/" + index (6 bytes).
inline constexpr char chunk[] = "chunk/";
// Associated data prefix of a file manifest: label + message id (9 bytes).
inline constexpr char manifest[] = "manifest/";
// Prefix of a recovery vault's context: label + JSON array of three texts (22 bytes).
inline constexpr char recovery[] = "wrenmantle-recover-v1:";
// HKDF info of the key that seals the public-link records kept on this computer (25 bytes).
inline constexpr char localLinks[] = "wrenmantle-local-links-v1";

static_assert(sizeof(pairKey) - 1 == 21);
static_assert(sizeof(chunk) - 1 == 6);
static_assert(sizeof(manifest) - 1 == 9);
static_assert(sizeof(recovery) - 1 == 22);
static_assert(sizeof(localLinks) - 1 == 25);

} // namespace wm::SharingLabels
