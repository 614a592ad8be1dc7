// Reading a pairing link. The first byte chooses what the rest is:
//   even: the link text (UTF-8) as scanned;
//   odd:  the JSON carried by the link, wrapped into a well-formed link first, so the
//         configuration reader and its validation see arbitrary input.
// Only the documented failures may come out.
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"
#include "core/pairinglink.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QString link = (data[0] & 1) ? wm::pairinglink::makeLink(rest) : QString::fromUtf8(rest);
    try {
        const wm::PairingConfiguration configuration =
            wm::PairingConfiguration::fromPairingURL(link);
        // What a link gives is valid, and its own link reads back to the same JSON.
        configuration.validate();
        const QString again = configuration.pairingURL();
        if (wm::PairingConfiguration::fromPairingURL(again).toJsonBytes() !=
            configuration.toJsonBytes())
            __builtin_trap();
    } catch (const wm::AppError &) {
    } catch (const wm::json::DecodingError &) {
    }
    return 0;
}
