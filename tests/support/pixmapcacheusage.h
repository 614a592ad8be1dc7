#pragma once

namespace wm::test {

// What Qt's process-wide pixmap cache holds now, in kB as Qt counts it (each entry at least
// 1 kB): the style files there what it draws for buttons and frames, under the palette it drew
// them in. Reading it leaves the cache as it was; nothing here runs the event loop.
int pixmapCacheKilobytes();

} // namespace wm::test
